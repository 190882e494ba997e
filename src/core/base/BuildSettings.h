#pragma once

#include <QString>

// Values fixed when Kelvane is built (addresses of outside services, identifiers). Each one can be
// replaced at run time by the environment variable KELVANE_<NAME>, so tests and self-hosters can
// point the program at their own servers.
namespace BuildSettings {

struct Entry {
    const char* name;  // KELVANE_<name> overrides it
    const char* fallback;
};

// The table of every build setting.
inline constexpr Entry WebSite{"WEBSITE", "https://kelvane.app"};
inline constexpr Entry Identifier{"IDENTIFIER", "app.kelvane.Kelvane"};
// The AI relay: its API origin (every request path is appended to it) and its web site, the host
// named in sentences that send the user there ("Top up at zentrik.ai/billing.").
inline constexpr Entry RelayBase{"RELAY_BASE", "https://api.zentrik.ai/v1"};
inline constexpr Entry RelaySite{"RELAY_SITE", "zentrik.ai"};
// The public half of the release-signing key (P-256, PEM): updates are installed only from
// manifests it verifies. The private half is not in this repository; tools/release makes a pair.
inline constexpr Entry ReleaseKey{
    "RELEASE_KEY",
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEcZD//H5by2eTZB/z4E1O3PgLtNaF\n"
    "s9EMBGyN2lu9ykLcrWbkyqsVm6UemCptq3orQgP6vbeHWio4LQ2jFApJ8w==\n"
    "-----END PUBLIC KEY-----"};
// The file host that keeps uploaded screenshots (kelvane-host, or any host speaking its protocol):
// its origin, and the name messages give it ("share.kelvane.app answered 500.").
inline constexpr Entry UploadServer{"UPLOAD_SERVER", "https://share.kelvane.app"};
inline constexpr Entry UploadHost{"UPLOAD_HOST", "share.kelvane.app"};
// The similar-image search: a picture's address goes in its "url" query item.
inline constexpr Entry ImageSearch{"IMAGE_SEARCH", "https://lens.google.com/uploadbyurl"};
// The word that stands for this desktop system in release channels, file kinds and user agents.
inline constexpr Entry PlatformWord{"PLATFORM_WORD", "linux"};

QString value(const Entry& entry);
// An address of the web: the override counts only as an http or https address with a host (an
// address handed to the desktop's opener must not start a program or open a local file).
QString webAddress(const Entry& entry);

inline QString webSite() {
    return webAddress(WebSite);
}
inline QString identifier() {
    return value(Identifier);
}
inline QString relayBase() {
    return webAddress(RelayBase);
}
inline QString relaySite() {
    return value(RelaySite);
}
// The release-signing key: the built-in one, or in a build for tests (configured with
// KELVANE_RELEASE_KEY_FROM_ENVIRONMENT) KELVANE_RELEASE_KEY when set.
QString releaseKey();
bool releaseKeyFromEnvironment();  // whether this build takes it from there
QString releaseKey(bool fromEnvironment);
inline QString platformWord() {
    return value(PlatformWord);
}
inline QString uploadServer() {
    return webAddress(UploadServer);
}
inline QString imageSearch() {
    return webAddress(ImageSearch);
}
inline QString uploadHost() {
    return value(UploadHost);
}
// "Kelvane-Linux/" and the version: how the program names itself to services.
QByteArray userAgent(const QString& version);

}  // namespace BuildSettings

#pragma once

#include "core/ai/AIModel.h"
#include "core/ai/ZentrikClient.h"
#include "core/net/CancelToken.h"

#include <QDateTime>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>
#include <variant>

// One "Edit with AI" or "Make a video" window's work: the prompt, the picture the next run starts
// from, and the phase the run is in. Main thread only; every change emits changed().
class AIRun : public QObject {
    Q_OBJECT
public:
    enum class Kind { edit, video };

    struct Running {
        QString text;
        bool operator==(const Running&) const = default;
    };
    struct Edited {
        QImage image;
        bool operator==(const Edited&) const = default;
    };
    struct Video {
        QString path;
        bool operator==(const Video&) const = default;
    };
    struct Failed {
        QString text;
        bool operator==(const Failed&) const = default;
    };
    struct Prompt {
        bool operator==(const Prompt&) const = default;
    };
    using Phase = std::variant<Running, Edited, Video, Failed, Prompt>;

    // Gives the relay key, or nothing (the keyring's unless given).
    using KeySource =
        std::function<void(QObject* context, std::function<void(std::optional<QString>)>)>;
    static void keyringKey(QObject* context, std::function<void(std::optional<QString>)> done);

    AIRun(Kind kind, QImage image, qreal scale, KeySource key = keyringKey,
          ZentrikClient client = ZentrikClient(), QObject* parent = nullptr);

    Kind kind() const { return kind_; }
    const Phase& phase() const { return phase_; }
    const QString& prompt() const { return prompt_; }
    const QImage& source() const { return source_; }
    const QImage& original() const { return original_; }
    qreal scale() const { return scale_; }
    bool running() const { return std::holds_alternative<Running>(phase_); }

    void setPrompt(const QString& prompt);
    // Starts a run from the prompt (an edit needs one; a video takes the default).
    void run();
    // Stops the run: back to the prompt.
    void cancel();

    // The model the settings choose for this kind, and the caption naming it.
    const AIModel& model() const;
    QString caption() const;

    // The extension a video keeps: the address's own when it has 2 to 5 letters or digits, else
    // "mp4".
    static QString videoExtension(const QString& address);

    // The relay client, whose pauses between polls the tests shrink.
    ZentrikClient& client() { return client_; }

signals:
    void changed();
    void finished();  // a run ended, however

private:
    void setPhase(Phase phase);
    void start(const QString& key, const QString& prompt);
    void downloaded(const QString& address);
    void decodeResult(const QByteArray& bytes, const CancelToken& cancel);
    void failed(const ClientError& error);

    Kind kind_;
    QImage original_, source_;
    qreal scale_;
    KeySource key_;
    ZentrikClient client_;
    Phase phase_ = Prompt{};
    QString prompt_;
    std::optional<CancelToken> task_;
};

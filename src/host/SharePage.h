#pragma once

#include <QByteArray>
#include <QDateTime>

// The page an encrypted link opens: it fetches the sealed bytes from its own address with
// "?raw=1", opens them in the browser with the key from the link's fragment (which never reaches
// the host), and shows the picture with a download button and the time left. Self-contained:
// no outside scripts, styles or fonts.
namespace SharePage {

QByteArray html(const QDateTime& expires);
// The Content-Security-Policy that lets exactly the page's own script and style run.
QByteArray policy();
// The page for a link that has expired or never existed.
QByteArray gone();

}  // namespace SharePage

#pragma once

#include <QString>

// A real browser for pages the program's links open: headless chromium.
namespace Browser {

bool available();
// The document after the page's scripts ran, as the browser saw it.
QString dom(const QString& address);
// The value of the first attribute of that name in a document, or empty.
QString attribute(const QString& dom, const QString& name);

}  // namespace Browser

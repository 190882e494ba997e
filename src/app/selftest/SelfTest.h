#pragma once

#include "app/selftest/SyntheticDesktop.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class OverlayView;
class QWidget;

// The program checking itself: it builds the editor and the other windows off screen over a
// made-up desktop, checks what they do and how they are laid out, prints one line per check
// ("PASS  name" or "FAIL  name"), and writes pictures of them into a folder (they double as the
// documentation's screenshots). Main thread only; it reads text with the application's
// recognition service and makes no network request. It changes settings as it goes, so it runs
// against a settings store of its own (`runProgram`).
class SelfTest {
public:
    // `print` gets each check's line; pictures go into `folder` (a folder that cannot be made or
    // written only loses the pictures).
    SelfTest(QString folder, std::function<void(const QString&)> print);
    ~SelfTest();

    // Every step in order; true when every check passed.
    bool run();

    // The steps, for tests that need only some of them. Each returns false when it could not
    // start (no desktop picture).
    bool hoverShot();
    bool toolbarLooks();
    bool find();
    bool findRelated();
    bool text();
    bool edit();
    bool magnifier();
    bool pin();
    bool windows();

    bool passed() const { return passed_; }
    const QStringList& lines() const { return lines_; }
    // How long each step of `run` took, in order.
    struct Timing {
        QString step;
        qint64 ms = 0;
    };
    const QList<Timing>& timings() const { return timings_; }

    // Called on every editor of the toolbar looks before its bars are laid out (tests change a
    // label here).
    std::function<void(OverlayView&)> beforeLayout;

    // The whole program of `kelvane --render-shots FOLDER`: Qt's offscreen platform at scale 2,
    // a temporary settings store, the bundled fonts, icons, word table and text recognition.
    // Returns the exit status. `finished` sees the run before the program ends (benchmarks).
    static int runProgram(int argc, char** argv, const QString& folder,
                          const std::function<void(const SelfTest&)>& finished = {});

    // The pictures a full run writes, in order.
    static const QStringList pictures;

private:
    void check(bool ok, const QString& name);
    void fail(const QString& name);
    std::optional<QImage> desktop(const SyntheticDesktop& scene);
    std::unique_ptr<OverlayView> editor(const QImage& picture);
    // An editor over the window's text with the find bar open on `query`, the text read.
    std::unique_ptr<OverlayView> findScene(const QImage& picture, const QString& query);
    void write(const QImage& image, const QString& name) const;
    void writeView(QWidget& view, const QString& name) const;
    void snapshot(QWidget& view, QSize size, const QString& name) const;
    void checkBars(OverlayView& view, const QString& look);
    void checkRedacted(const QImage& result, const QRectF& selection);
    void windowsFor(const QImage& picture);

    QString folder_;
    std::function<void(const QString&)> print_;
    QStringList lines_;
    QList<Timing> timings_;
    bool passed_ = true;
    std::optional<QImage> standard_;    // drawn once
    std::optional<QImage> findResult_;  // the find scene's annotated result, for the windows
    // The looks' settings as they were, put back at the end.
    bool savedBright_ = false, savedNames_ = false;
};

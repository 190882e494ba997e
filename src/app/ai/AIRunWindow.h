#pragma once

#include "app/ai/AIRun.h"
#include "app/base/Handoff.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The picture of an AI run: the edited one while there is one, else the screenshot; fitted,
// rounded, with an "Edited" badge on a result.
class RunPicture : public QWidget {
    Q_OBJECT
public:
    explicit RunPicture(QWidget* parent);
    void setImage(const QImage& image, bool edited);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool edited_ = false;
};

// The contents of an "Edit with AI" or "Make a video" window. A run still going when the window
// closes goes on by itself: a finished video is still saved and copied.
class AIRunView : public QWidget {
    Q_OBJECT
public:
    AIRunView(std::unique_ptr<AIRun> run, Handoff handoff, QWidget* parent = nullptr);
    ~AIRunView() override;

    AIRun& run() { return *run_; }
    QLineEdit& field() { return *field_; }
    QPushButton& goButton() { return *go_; }
    QLabel& failure() { return *failure_; }
    RunPicture& picture() { return *picture_; }
    QWidget& resultRow() { return *resultRow_; }
    QLabel& runningText() { return *runningText_; }

    static void open(AIRun::Kind kind, const QImage& image, qreal scale, const Handoff& handoff);

private:
    void refresh();
    QWidget* runningPage();
    QWidget* videoPage();
    QWidget* promptPage();

    AIRun* run_;  // a child while the window is open
    Handoff handoff_;
    RunPicture* picture_;
    QStackedWidget* pages_;
    QWidget *running_, *video_, *prompt_;
    QLabel* runningText_;
    QLabel* videoPath_;
    QLabel* failure_;
    QWidget* resultRow_;
    QLineEdit* field_;
    QPushButton* go_;
};

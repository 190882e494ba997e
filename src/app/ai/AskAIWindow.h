#pragma once

#include "app/ai/AskAIChat.h"
#include "app/base/Handoff.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QGridLayout;

// The screenshot a chat is about, drawn fitted and rounded, with "Click to zoom".
class ChatPicture : public QWidget {
    Q_OBJECT
public:
    ChatPicture(QImage image, QWidget* parent);
    void setMaxHeight(int points);
    QSize sizeHint() const override;
    bool hovered() const { return hovered_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF pictureRect() const;

    QImage image_;
    int maxHeight_ = 420;
    bool hovered_ = false;
};

// The contents of an "Ask AI" window: the screenshot, the bubbles, the suggestions before the
// first question, the input row with Ask or Stop, and the status line. It owns its chat; when it
// goes, a question on its way goes unheard and the viewer of the screenshot closes.
class AskAIView : public QWidget {
    Q_OBJECT
public:
    AskAIView(std::unique_ptr<AskAIChat> chat, Handoff handoff, QWidget* parent = nullptr);
    ~AskAIView() override;

    AskAIChat& chat() { return *chat_; }
    QLineEdit& field() { return *field_; }
    QPushButton& askButton() { return *ask_; }
    QWidget& suggestions() { return *suggestions_; }
    ChatPicture& picture() { return *picture_; }
    // The bubbles' widgets, in order (for tests and pictures of the window).
    QList<QWidget*> bubbles() const;

    // The most of a message a bubble shows, in characters; a longer one offers "Show All".
    static constexpr qsizetype longestShown = 8000;

    // Opens a chat window about the screenshot, when there is a way to ask: otherwise says where
    // the key goes.
    static void open(const QImage& image, const Handoff& handoff);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildBubbles();
    void layOutSuggestions();
    QWidget* bubble(qsizetype index);

    AskAIChat* chat_;  // a child
    Handoff handoff_;
    ChatPicture* picture_;
    QScrollArea* scroll_;
    QVBoxLayout* bubbleList_;
    QLabel* thinking_;
    QWidget* suggestions_;
    QGridLayout* suggestionGrid_;
    QList<QPushButton*> suggestionButtons_;
    QLineEdit* field_;
    QPushButton* ask_;
    QLabel* status_;
    QList<QWidget*> bubbles_;
    // What the bubbles were last built from.
    QList<AskAIChat::Message> shownMessages_;
    bool shownBusy_ = false;
    std::optional<QUuid> shownCopied_;
    int suggestionColumns_ = 0;
};

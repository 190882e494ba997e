#pragma once

#include "app/base/Keychain.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// "Kelvane Settings": every user setting in one form. Each control writes its setting the moment
// it changes; the keys go to the keyring.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // What the window needs of the rest of the program, given by whoever opens it.
    struct Links {
        QString version;                     // the running version
        std::function<void()> checkUpdates;  // "Check now"
    };

    explicit SettingsView(Links links, QWidget* parent = nullptr);
    ~SettingsView() override;
    // Opens the window, or brings the open one forward.
    static SettingsView* open(const Links& links);
    // Opens it for a missing Zentrik key: `why` stands by the key field, which takes the typing.
    // `keySaved` runs once a key is stored and the field is left (Return, another field, or the
    // window closed); never when the window closes without a key.
    static void askForKey(const Links& links, const QString& why, std::function<void()> keySaved);

    // The keywords a text of the field stands for: comma-separated pieces, trimmed of spaces and
    // tabs, of two characters or more.
    static QStringList keywordsFrom(const QString& text);

    // The key status line and the balance check, for the tests.
    QString keyStatus() const;
    void checkBalance();
    QString keyWhy() const;
    // Every control shows the stored value again (fields being typed in keep their text).
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* easyToSee();
    QWidget* keyboardShortcut();
    QWidget* whileSelecting();
    QWidget* saving();
    QWidget* recording();
    QWidget* textRecognition();
    QWidget* privacy();
    QWidget* uploads();
    QWidget* zentrik();
    QWidget* askAI();
    QWidget* updates();
    QWidget* editAndVideo();
    // A masked field for one of the keyring's keys: filled from the keyring, and every change
    // written back, its outcome shown in `status`.
    QLineEdit* keyField(Keychain::Item item, const QString& placeholder, QLabel* status);
    void showChatModel();
    void waitForKey(const QString& why, std::function<void()> keySaved);
    void keyMayBeReady();

    Links links_;
    QCheckBox* bright_ = nullptr;
    QCheckBox* names_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    QLabel* keyWhy_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    // What waits for the Zentrik key, and how far the key is.
    std::vector<std::function<void()>> waitingForKey_;
    std::vector<std::function<void()>> follow_;  // each shows one control's stored value
    int keyWrites_ = 0;                          // writes of the Zentrik key not answered yet
    bool keyStored_ = false;
    bool keyEntered_ = false;
    QPushButton* balance_ = nullptr;
    QComboBox* chatPreset_ = nullptr;
    QLineEdit* chatModel_ = nullptr;
    QLabel* chatNote_ = nullptr;
    QLineEdit* namePattern_ = nullptr;
    QLabel* namePatternNote_ = nullptr;
};

#pragma once

#include "shell/Keychain.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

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
    // Opens the window, or brings the open one forward.
    static void open(const Links& links);

    // The keywords a text of the field stands for: comma-separated pieces, trimmed of spaces and
    // tabs, of two characters or more.
    static QStringList keywordsFrom(const QString& text);

    // The key status line and the balance check, for the tests.
    QString keyStatus() const;
    void checkBalance();

private:
    QWidget* easyToSee();
    QWidget* whileSelecting();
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

    Links links_;
    QCheckBox* bright_ = nullptr;
    QCheckBox* names_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    QPushButton* balance_ = nullptr;
    QComboBox* chatPreset_ = nullptr;
    QLineEdit* chatModel_ = nullptr;
    QLabel* chatNote_ = nullptr;
};

// The settings window: each control writes its setting at once, the defaults it shows, the
// keyword field, the model picker and its field, the key without a keyring, the balance check.
#include "app/settings/SettingsView.h"

#include "../ai/RelayServer.h"
#include "Wait.h"
#include "app/base/Settings.h"
#include "app/base/Windows.h"
#include "app/vision/VisionTools.h"
#include "core/ai/AICatalog.h"
#include "core/saving/SaveName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test begins with an empty settings store, so an unset value shows its default. The helpers
// reach the controls through the words a user reads beside or in them, which ties the tests to the
// wording of the window and not to its layout. A lookup that finds nothing records a failure and
// returns null.
class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store outlives a view and the process, so a value written by an earlier test would
        // otherwise be read here as if it were a default.
        QSettings(QStringLiteral("Kelvane"), QStringLiteral("Kelvane")).clear();
    }

    // Builds the view alone and does not show it. Tests make a second view to prove that a value
    // was stored: the new one can only know it from the settings.
    static std::unique_ptr<SettingsView> make(SettingsView::Links links = {}) {
        return std::make_unique<SettingsView>(links);
    }
    // The search covers the whole tree below the view, hidden widgets included, and the first
    // match wins. A line edit is matched by its placeholder, since its text is what the tests
    // change. The choice has to be made at compile time, because labels and buttons have no
    // placeholderText().
    template <class T>
    static T* find(QWidget* view, const QString& text) {
        for (T* widget : view->findChildren<T*>())
            if constexpr (std::is_same_v<T, QLineEdit>) {
                if (widget->placeholderText() == text) return widget;
            } else {
                if (widget->text() == text) return widget;
            }
        // ADD_FAILURE is used because the fatal ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer.
        ADD_FAILURE() << "no " << text.toStdString();
        return nullptr;
    }
    // The picker in the row labelled `label`.
    static QComboBox* picker(QWidget* view, const QString& label) {
        // The label and its picker are tied by the buddy relation, so the order of widgets in the
        // row does not matter. A buddy of another kind comes back as null.
        for (QLabel* l : view->findChildren<QLabel*>())
            if (l->text() == label) return qobject_cast<QComboBox*>(l->buddy());
        ADD_FAILURE() << "no " << label.toStdString();
        return nullptr;
    }
    // Picks an entry the way a user would. Setting the index from code does not make Qt emit
    // activated(), which is kept for choices by hand, so it is emitted here, after the index has
    // moved so that a handler reads the new entry.
    static void choose(QComboBox* box, const QString& text) {
        const int at = box->findText(text);
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
        emit box->activated(at);
    }
};

}  // namespace

TEST_F(SettingsViewTest, TogglesWriteAtOnceAndBrightModeBringsTheNames) {
    auto view = make();
    find<QCheckBox>(view.get(), "Bright mode")->click();
    EXPECT_TRUE(Settings::boolean(Settings::BrightMode));
    // One click writes two settings, and the other check box in the same window has to follow.
    // Going back only bright mode is written, so the names stay on.
    EXPECT_TRUE(Settings::boolean(Settings::ButtonNames));
    EXPECT_TRUE(find<QCheckBox>(view.get(), "Button names")->isChecked());
    find<QCheckBox>(view.get(), "Bright mode")->click();
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    EXPECT_TRUE(Settings::boolean(Settings::ButtonNames)) << "turning it off leaves the names";
    find<QCheckBox>(view.get(), "Magnifier")->click();
    EXPECT_TRUE(Settings::boolean(Settings::ShowMagnifier));
    EXPECT_TRUE(find<QCheckBox>(view.get(), "Count this copy")->isChecked()) << "on when unset";
    // The box starts checked with nothing stored, so this click is what writes an explicit false.
    find<QCheckBox>(view.get(), "Count this copy")->click();
    EXPECT_FALSE(Settings::boolean(Settings::CountUsage));
}

TEST_F(SettingsViewTest, PickersShowTheDefaultsAndStoreTheirValues) {
    // The first link field is the version, which the window shows after the program's name; the
    // label is looked for further down.
    auto view = make({QStringLiteral("1.2.3"), {}});
    EXPECT_EQ(picker(view.get(), "New versions")->currentText(), "Tell me");
    EXPECT_EQ(picker(view.get(), "Delete uploaded links after")->currentText(), "24 hours");
    EXPECT_EQ(picker(view.get(), "Video length")->currentText(), "5 seconds");
    EXPECT_EQ(picker(view.get(), "Edit model")->currentText(),
              AICatalog::editModels().first().label);
    // The text shown and the value stored differ: "12 hours" is kept as "12h", while the video
    // length is kept as a number of seconds.
    choose(picker(view.get(), "Delete uploaded links after"), "12 hours");
    EXPECT_EQ(Settings::string(Settings::UploadLifetime), "12h");
    choose(picker(view.get(), "New versions"), "Off");
    EXPECT_EQ(Settings::updateMode(), Settings::UpdateModeValue::off);
    choose(picker(view.get(), "Video length"), "10 seconds");
    EXPECT_EQ(Settings::videoSeconds(), 10);
    EXPECT_TRUE(find<QLabel>(view.get(), "Kelvane 1.2.3"));

    // A second view reads what the first one stored, which shows that the mapping from value to
    // text works in both directions.
    auto again = make();
    EXPECT_EQ(picker(again.get(), "Video length")->currentText(), "10 seconds");
    EXPECT_EQ(picker(again.get(), "Delete uploaded links after")->currentText(), "12 hours");

    // A length stored elsewhere that is neither choice shows what runs use.
    for (const auto& [stored, shown] : {std::pair{12, "10 seconds"}, std::pair{7, "5 seconds"}}) {
        // 12 is shown as 10 seconds and 7 as 5 seconds, though neither number is a choice in the
        // picker.
        Settings::set(Settings::AiVideoDuration, stored);
        auto other = make();
        EXPECT_EQ(picker(other.get(), "Video length")->currentText(), shown) << stored;
        // The number is taken from the shown text: the first two characters of "5 seconds" are "5
        // ", trimmed to 5, and those of "10 seconds" give 10. Picker and runs must agree on the
        // length.
        EXPECT_EQ(Settings::videoSeconds(), QString(shown).left(2).trimmed().toInt());
    }
}

TEST_F(SettingsViewTest, KeywordsAreTrimmedPiecesOfTwoOrMore) {
    // The text is cut at the commas and each piece trimmed of spaces and tabs. "x" is too short
    // and the piece between the two commas is empty, so both go; "AB" is just long enough, and the
    // space inside "Acme Corp" stays.
    EXPECT_EQ(SettingsView::keywordsFrom(" Acme Corp, x,, Project Falcon ,\tAB\t"),
              (QStringList{"Acme Corp", "Project Falcon", "AB"}));
    EXPECT_EQ(SettingsView::keywordsFrom(""), QStringList());
    auto view = make();
    QLineEdit* field = find<QLineEdit>(view.get(), "e.g. Acme Corp, Project Falcon");
    QTest::keyClicks(field, " Acme Corp, x,, Falcon ");
    EXPECT_EQ(Settings::stringList(Settings::Keywords), (QStringList{"Acme Corp", "Falcon"}));
    // A new view shows the cleaned list joined with a comma and a space, not the text as it was
    // typed.
    auto again = make();
    EXPECT_EQ(find<QLineEdit>(again.get(), "e.g. Acme Corp, Project Falcon")->text(),
              "Acme Corp, Falcon");
}

TEST_F(SettingsViewTest, TheModelPickerAndTheModelField) {
    auto view = make();
    QComboBox* model = picker(view.get(), "Model");
    // The placeholder is the default model's id and does not change with the text, so the field
    // can be found whatever it holds.
    QLineEdit* id = find<QLineEdit>(view.get(), AICatalog::defaultChatModel);
    EXPECT_EQ(id->text(), AICatalog::defaultChatModel);
    // The catalog needs at least two models for this test. The reference is used again at the end
    // to type its id by hand.
    const AIModel& second = AICatalog::chatModels()[1];
    choose(model, second.label);
    EXPECT_EQ(Settings::string(Settings::AiChatModel), second.id);
    EXPECT_EQ(id->text(), second.id);

    // "Other" keeps the model until one is typed.
    choose(model, "Other OpenRouter model");
    EXPECT_EQ(Settings::string(Settings::AiChatModel), second.id);
    id->clear();
    QTest::keyClicks(id, "someone/vision-model");
    // The picker stays on "Other" because the finished text matches no id in the catalog, and the
    // note under it changes to the one for custom models.
    EXPECT_EQ(Settings::string(Settings::AiChatModel), "someone/vision-model");
    EXPECT_EQ(model->currentText(), "Other OpenRouter model");
    EXPECT_TRUE(find<QLabel>(
        view.get(), "A custom OpenRouter model; it has to read images to see the screenshot."));
    // Typing a catalog id moves the picker back.
    id->clear();
    QTest::keyClicks(id, second.id);
    EXPECT_EQ(model->currentText(), second.label);
}

TEST_F(SettingsViewTest, TheKeyWithoutAKeyringAndTheBalance) {
    RelayServer relay;
    // The relay's answers are scripted by path, so no request leaves the machine.
    relay.script["/v1/balance"] = {RelayServer::json(200, R"({"balance":3.5})")};
    // The environment belongs to the whole process: it is set before the view exists and unset at
    // the end so that later tests do not talk to this server.
    qputenv("KELVANE_RELAY_BASE", relay.base().toString().toUtf8());
    auto view = make();
    QLineEdit* key = find<QLineEdit>(view.get(), "Zentrik API key");
    QPushButton* check = find<QPushButton>(view.get(), "Check balance");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view->keyStatus(), "No key saved yet.");
    EXPECT_FALSE(check->isEnabled());
    // Without a keyring the key is not stored, yet the typed text is enough to enable the check,
    // and it is what the request carries.
    QTest::keyClicks(key, "zk-test");
    EXPECT_EQ(view->keyStatus(), "No keyring is available, so the key can't be saved.");
    // A click on a disabled button does nothing, so the test ends here instead of waiting for an
    // answer that cannot come.
    ASSERT_TRUE(check->isEnabled());
    check->click();
    // The answer arrives through the event loop, so right after the click the status still says
    // that the check is under way.
    EXPECT_EQ(view->keyStatus(), "Checking…");
    EXPECT_TRUE(waitFor([&] { return view->keyStatus().startsWith("Connected"); }));
    EXPECT_EQ(view->keyStatus(), "Connected · balance $3.50");
    EXPECT_TRUE(relay.to("/v1/balance").first().path.contains("apiKey=zk-test"));

    relay.script["/v1/balance"] = {RelayServer::json(401, R"({"error":"Invalid API key"})")};
    check->click();
    // The click replaces the earlier "Connected" line with "Checking…", so any other text after
    // that is the new answer.
    EXPECT_TRUE(waitFor([&] { return view->keyStatus() != "Checking…"; }));
    EXPECT_EQ(view->keyStatus(), "Zentrik didn't accept the API key. Check it in Settings.");
    key->clear();
    EXPECT_FALSE(check->isEnabled());
    qunsetenv("KELVANE_RELAY_BASE");
}

// Asked for by a feature that needs the key: the window says why and takes the typing into the
// key field; closed without a key, nothing that waited runs.
TEST_F(SettingsViewTest, AMissingKeyIsAskedForByItsField) {
    int ran = 0;
    SettingsView::askForKey({}, QStringLiteral("Add your Zentrik API key to ask AI"),
                            [&] { ++ran; });
    // Closing the window destroys the view, and the QPointer then turns null, which is how the
    // test learns that it is gone.
    QPointer<SettingsView> view;
    // The request opens the window itself and hands nothing back, so the view is looked up among
    // the open windows by object name.
    for (const QPointer<QWidget>& window : Windows::open())
        if (window && window->objectName() == u"settings")
            view = window->findChild<SettingsView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->keyWhy(), "Add your Zentrik API key to ask AI");
    QLineEdit* key = find<QLineEdit>(view, "Zentrik API key");
    EXPECT_EQ(view->focusWidget(), key);
    view->window()->close();
    ASSERT_TRUE(waitFor([&] { return view.isNull(); }));
    // The extra turn of the event loop gives a late call time to arrive; without it the count of
    // zero would prove little.
    QTest::qWait(50);
    EXPECT_EQ(ran, 0);
}

// A setting changed elsewhere (the tray, the editor) shows in the open window at once, without
// being written back; a field being typed in keeps its text.
TEST_F(SettingsViewTest, TheWindowFollowsChangesMadeElsewhere) {
    auto view = make();
    QCheckBox* hiding = find<QCheckBox>(view.get(), "Hide personal info on every capture");
    QLineEdit* keywords = view->findChild<QLineEdit*>("keywords");
    // The box has to start unchecked, or finding it checked later would say nothing about
    // following the change.
    ASSERT_FALSE(hiding->isChecked());
    Settings::set(Settings::HidePersonalInfo, true);
    Settings::set(Settings::BrightMode, true);
    Settings::set(Settings::UploadLifetime, QStringLiteral("12h"));
    Settings::set(Settings::AiVideoDuration, 12);
    Settings::set(Settings::Keywords, QStringList{"Acme", "Falcon"});
    Settings::set(Settings::AiChatModel, QStringLiteral("some/other-model"));
    // The bytes are taken after the last change and before the event loop runs, so a write made
    // while the window catches up would show as a difference.
    const QByteArray written = [] {
        QFile file(Settings::fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QTest::qWait(20);
    EXPECT_TRUE(hiding->isChecked());
    EXPECT_TRUE(find<QCheckBox>(view.get(), "Bright mode")->isChecked());
    EXPECT_EQ(picker(view.get(), "Delete uploaded links after")->currentText(), "12 hours");
    // The file holds 12 while the picker shows 10 seconds. Had the picker written its own value
    // back, the file would now hold 10.
    EXPECT_EQ(picker(view.get(), "Video length")->currentText(), "10 seconds");
    EXPECT_EQ(keywords->text(), "Acme, Falcon");
    EXPECT_EQ(find<QLineEdit>(view.get(), AICatalog::defaultChatModel)->text(), "some/other-model");
    QFile file(Settings::fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written) << "showing a value does not write it";
    // Bright mode shown on does not bring the names along: that is a choice made here.
    EXPECT_FALSE(Settings::boolean(Settings::ButtonNames));
}

// Ask AI shows only the fields of the service that answers: the relay's model, or the server's.
TEST_F(SettingsViewTest, OnlyTheChosenServicesFieldsShow) {
    auto view = make();
    QLineEdit* modelId = find<QLineEdit>(view.get(), AICatalog::defaultChatModel);
    QWidget* address = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->text() == "Server address") address = label->buddy();
    ASSERT_TRUE(modelId && address);
    // The view is not shown here, so isVisible() would be false for both fields. isHidden()
    // reports each widget's own state and can tell them apart.
    EXPECT_FALSE(modelId->isHidden());
    EXPECT_TRUE(address->isHidden());
    choose(picker(view.get(), "Answered by"), "An OpenAI-compatible server");
    // Only one field is waited for; the other is expected to have changed in the same step.
    ASSERT_TRUE(waitFor([&] { return modelId->isHidden(); }));
    EXPECT_FALSE(address->isHidden());
    choose(picker(view.get(), "Answered by"), "Zentrik");
    ASSERT_TRUE(waitFor([&] { return address->isHidden(); }));
    EXPECT_FALSE(modelId->isHidden());
}

// Saving without asking: the choices store their values, and only a file-name pattern that names
// files is ever stored (as it is typed), the note under the field saying why another is not.
TEST_F(SettingsViewTest, SavingStoresOnlyAPatternThatNamesFiles) {
    auto view = make();
    EXPECT_EQ(picker(view.get(), "Ctrl+S")->currentText(), "Ask where to save");
    choose(picker(view.get(), "Ctrl+S"), "Save to a folder without asking");
    EXPECT_EQ(Settings::string(Settings::SaveMode), "folder");
    choose(picker(view.get(), "Format"), "JPEG");
    EXPECT_EQ(Settings::string(Settings::SaveFormat), "jpeg");
    choose(picker(view.get(), "After Return"), "Copy and save to the folder");
    EXPECT_EQ(Settings::string(Settings::AfterReturn), "copy-and-save");

    QLineEdit* pattern = find<QLineEdit>(view.get(), SaveName::defaultPattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->text(), SaveName::defaultPattern);
    // Finds the note under the field by its wording, either the example or one of the reasons for
    // refusing a pattern. The result is empty when no label matches.
    const auto note = [&] {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text().startsWith("For example") || label->text().contains("can't") ||
                label->text().contains("field"))
                return label->text();
        return QString();
    };
    // With the old text selected the first key replaces it, so the pattern is exactly what is
    // typed.
    pattern->selectAll();
    QTest::keyClicks(pattern, "../{n}");
    EXPECT_TRUE(note().contains("“/”")) << note().toStdString();
    // This does not ask which pattern is stored, only that the one there names files, since the
    // keys were typed one by one and the refused text must not have been kept.
    EXPECT_TRUE(SaveName::check(Settings::string(Settings::SaveNamePattern)).ok());
    pattern->selectAll();
    QTest::keyClicks(pattern, "shot {n}");
    EXPECT_EQ(Settings::string(Settings::SaveNamePattern), "shot {n}");
    // The example is worked out from the pattern itself: with {n} as 1, "shot {n}" reads "shot 1".
    EXPECT_TRUE(note().startsWith("For example “shot 1”")) << note().toStdString();
}

// The languages are those installed here (English always, German with the test setup), stored
// as checked; the last one checked stays.
TEST_F(SettingsViewTest, TextRecognitionLanguagesAreTheInstalledOnes) {
    QTemporaryDir data;
    // Empty files are enough, because the list is made from the file names. "osd" is Tesseract's
    // data for orientation and script, not a language, so it must get no check box.
    for (const char* name : {"eng", "deu", "osd"}) {
        QFile file(data.filePath(QString::fromLatin1(name) + ".traineddata"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The folder is named before the view is made, so that its check boxes come from these files
    // and not from the machine's own.
    qputenv("TESSDATA_PREFIX", data.path().toUtf8());
    auto view = make();
    QCheckBox* english = view->findChild<QCheckBox*>("language-eng");
    QCheckBox* german = view->findChild<QCheckBox*>("language-deu");
    ASSERT_TRUE(english && german);
    EXPECT_FALSE(view->findChild<QCheckBox*>("language-osd"));
    EXPECT_EQ(german->text(), "German");
    EXPECT_TRUE(english->isChecked());
    german->click();
    EXPECT_EQ(Settings::stringList(Settings::TextLanguages), (QStringList{"eng", "deu"}));
    EXPECT_EQ(VisionTools::languages(), (QStringList{"eng", "deu"}));
    // Unchecking English is allowed because German remains. The next click is on the only one
    // left, and neither the box nor the setting changes.
    english->click();
    EXPECT_EQ(Settings::stringList(Settings::TextLanguages), (QStringList{"deu"}));
    german->click();  // the last one stays
    EXPECT_TRUE(german->isChecked());
    EXPECT_EQ(Settings::stringList(Settings::TextLanguages), (QStringList{"deu"}));
    // Without its data, German is not read whatever the setting says.
    ASSERT_TRUE(QFile::remove(data.filePath("deu.traineddata")));
    // The setting still says "deu", but with its file gone nothing in it can be read, so English
    // takes its place.
    EXPECT_EQ(VisionTools::languages(), QStringList{"eng"});
    qunsetenv("TESSDATA_PREFIX");
}

/*
 * Drives the Qt launcher dialog through a fake desktop. Fixture builds a temporary launcher folder
 * with shell scripts standing in for the game and the updater, plus a LauncherShell whose hooks
 * return the fixture's paths and picked folder and record every URL opened. Controls are found by
 * their numeric object names, message boxes are answered by a polling timer, and results are read
 * from files the scripts write or from the saved settings file. The last test runs the built
 * launcher as a separate process to see where it looks for its updater.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "launcher/qt/launcher_dialog.hpp"
#include "launcher/settings_writer.hpp"
#include "support/settings_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// The box text expected whenever the game or a test is started without a disc folder.
const QString disc_folder_text =
    "Select the folder containing CORE_417.26 and AFSLIST0.AFS from the US disc. Extract the ISO first. If "
    "the "
    "files are already there, check the region and file sizes.";

// Owner permissions are added so the script can be run; without execute permission every start of
// the fake game or updater would fail.
void write_script(const fs::path& path, const std::string& body) {
    test_support::write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// A missing file yields an empty list, since the stream simply fails to read.
Lines read_lines(const fs::path& path) {
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The shared disc: written once, since it is large (sparse) and read only.
const fs::path& shared_disc() {
    // Function-local statics make the folder and write the disc on the first call only; the comma
    // expression runs write_test_disc inside the initialiser of written.
    static test_support::TempDir dir;
    static const bool written = (test_support::write_test_disc(dir.path()), true);
    (void)written;
    return dir.path();
}

// A launcher folder with the fake game and, when asked, the fake updater; a
// per-user folder elsewhere; the desktop replaced by records.
struct Fixture {
    test_support::TempDir dir;
    fs::path folder = dir / "launcher";
    // Settings live under a separate user folder, so tests can tell from its existence whether
    // anything was saved.
    fs::path settings = dir / "user" / "launcher.cfg";
    QString picked;
    std::vector<QUrl> opened;
    // Returned by the open_url hook, letting a test make opening fail.
    bool open_works = true;
    // Handed to the shell as the update-check deadline; aSlowUpdaterGivesNoResult shortens it.
    std::chrono::milliseconds deadline = 20s;

    Fixture() {
        fs::create_directories(folder);
        fs::create_directories(settings.parent_path());
        // The game records its arguments and working folder, then ends.
        write_script(folder / "OstranePC",
                     "d=$(dirname \"$0\")\npwd > \"$d/game.cwd\"\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/game.tmp\"\nmv \"$d/game.tmp\" "
                     "\"$d/game.args\"\n");
    }

    // The updater answers "--check" with `check` (a shell command) and records
    // an install's arguments.
    void add_updater(const std::string& check) {
        // The updater writes check.cwd only for --check and then runs the given command, whose
        // output the dialog reads. Every call that gets past that command writes install.args, so
        // a check command ending in exit never leaves install.args behind.
        write_script(folder / "OstraneUpdate",
                     "d=$(dirname \"$0\")\nif [ \"$1\" = --check ]; then pwd > \"$d/check.cwd\"; " + check +
                         "; fi\nprintf '%s\\n' \"$@\" > \"$d/install.args\"\n");
        test_support::write_file(folder / "START-HERE.txt", std::string_view("Run the launcher."));
    }

    // The disc is linked, not copied, under the name disc_extracted. startsFromTheSettingsFile
    // expects this path in the folder box even though its saved record sets no folder.
    void add_disc() { fs::create_directory_symlink(shared_disc(), folder / "disc_extracted"); }

    LauncherShell shell() {
        // Starts from the real desktop shell and swaps out every hook that would touch the user's
        // settings, folder picker or browser.
        LauncherShell shell = desktop_shell();
        shell.settings_path = [this] { return settings; };
        shell.launcher_directory = [this] { return folder; };
        shell.check_deadline = deadline;
        // An empty picked string stands for a cancelled folder dialog.
        shell.pick_folder = [this](QWidget*) { return picked; };
        shell.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return open_works;
        };
        shell.release_page = "https://example.invalid/releases";
        return shell;
    }

    std::unique_ptr<LauncherDialog> open() {
        auto dialog = std::make_unique<LauncherDialog>(shell());
        // A failed init returns null, which each test's QVERIFY(dialog) reports.
        if (!dialog->init_launcher_dialog()) return nullptr;
        dialog->show();
        return dialog;
    }
};

template <typename Widget = QWidget>
Widget* find(QWidget& dialog, int id) {
    // Every control is named by its number; a missing one aborts the whole run through qFatal
    // instead of failing a single test.
    auto* widget = dialog.findChild<Widget*>(QString::number(id));
    if (widget == nullptr) qFatal("no control %d", id);
    return widget;
}

QString text_of(QWidget& dialog, int id) {
    // Status texts may be on a label or on a button, so the label is tried first.
    if (auto* label = dialog.findChild<QLabel*>(QString::number(id))) return label->text();
    return find<QAbstractButton>(dialog, id)->text();
}

// Answers the next message box with `button` once it shows, keeping its text;
// stops looking when it goes.
struct BoxAnswer {
    QString text;
    bool seen = false;
    QTimer timer;
};
// The timer polls every 10 ms, and it keeps firing while a modal box runs its own event loop, so
// the click lands inside that loop. The lambda holds a raw pointer to the state, so the returned
// object must stay alive until the box has been answered.
std::unique_ptr<BoxAnswer> answer_box(QMessageBox::StandardButton button) {
    auto answer = std::make_unique<BoxAnswer>();
    BoxAnswer* state = answer.get();
    QObject::connect(&state->timer, &QTimer::timeout, [state, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        state->text = box->text();
        state->seen = true;
        // Stopping the timer before clicking keeps the same answer from reaching a later box.
        state->timer.stop();
        box->button(button)->click();
    });
    state->timer.start(10);
    return answer;
}

void pick_down(QWidget& dialog, int id) {
    QTest::keyClick(find<QComboBox>(dialog, id), Qt::Key_Down);
}

void show_tab(QWidget& dialog, int tab) {
    find<QTabWidget>(dialog, 104)->setCurrentIndex(tab);
}

// A record that differs from the defaults in each display setting, so loading it visibly moves
// every combo box; the packs are stored b before a so their order can be checked.
LauncherSettings saved_record() {
    LauncherSettings settings;
    settings.render_height = 720;
    settings.msaa_samples = 4;
    settings.bilinear_filtering = true;
    settings.borderless_fullscreen = true;
    settings.loose_files_enabled = false;
    settings.enabled_packs = {"b", "a"};
    return settings;
}

}  // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class LauncherDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void startsFromTheSettingsFile() {
        Fixture fixture;
        fixture.add_disc();
        // Packs a, b and c exist and the record enables b then a, so the rows should read b and a
        // ticked, then c unticked.
        test_support::write_file(fixture.settings, test_support::launcher_cfg_text(saved_record()));
        for (const char* pack : {"a", "b", "c"})
            fs::create_directories(fixture.folder / "mods" / pack / "afs");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Ostrane | Velmarch"));
        QCOMPARE(find<QComboBox>(*dialog, 201)->currentText(), QString("1280 x 720"));
        QCOMPARE(find<QComboBox>(*dialog, 202)->currentText(), QString("4x MSAA"));
        QCOMPARE(find<QComboBox>(*dialog, 203)->currentText(), QString("Bilinear"));
        QCOMPARE(find<QComboBox>(*dialog, 204)->currentText(), QString("Borderless fullscreen"));
        QVERIFY(!find<QCheckBox>(*dialog, 403)->isChecked());
        auto* packs = find<QTreeWidget>(*dialog, 401);
        QCOMPARE(packs->topLevelItemCount(), 3);
        const std::vector<std::pair<QString, Qt::CheckState>> rows{
            {"b", Qt::Checked}, {"a", Qt::Checked}, {"c", Qt::Unchecked}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(packs->topLevelItem(i)->text(0), rows[i].first);
            QCOMPARE(packs->topLevelItem(i)->checkState(0), rows[i].second);
        }
        QCOMPARE(find<QLineEdit>(*dialog, 101)->text(),
                 QString::fromStdString((fixture.folder / "disc_extracted").string()));
        auto* keys = find<QTreeWidget>(*dialog, 301);
        // Every key row must show some key name, not only row 9.
        QCOMPARE(keys->topLevelItemCount(), 31);
        QCOMPARE(keys->topLevelItem(9)->text(0), QString("Turn camera left"));
        QCOMPARE(keys->topLevelItem(9)->text(1), QString("Q"));
        for (int i = 0; i < 31; ++i) QVERIFY(!keys->topLevelItem(i)->text(1).isEmpty());
        // Loading the file alone must leave the unsaved marker empty.
        QCOMPARE(text_of(*dialog, 107), QString());
        QCOMPARE(find<QTabWidget>(*dialog, 104)->tabText(3), QString(" Developer Tools "));
    }

    // Row order defines the action index used by the switch in theUnsavedMarker. The first eleven
    // actions change the saved record and must show the marker, while the developer-tool choices
    // and a refresh must not.
    void theUnsavedMarker_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("marks");
        const std::vector<std::pair<const char*, bool>> rows{
            {"resolution", true}, {"anti-aliasing", true}, {"filtering", true},  {"window mode", true},
            {"key", true},        {"folder typed", true},  {"reset keys", true}, {"loose files", true},
            {"move up", true},    {"move down", true},     {"tick", true},       {"test mode", false},
            {"target", false},    {"option", false},       {"party", false},     {"refresh", false}};
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            QTest::newRow(rows[static_cast<std::size_t>(i)].first)
                << i << rows[static_cast<std::size_t>(i)].second;
        }
    }
    void theUnsavedMarker() {
        QFETCH(int, action);
        QFETCH(bool, marks);
        Fixture fixture;
        fixture.add_disc();
        for (const char* pack : {"a", "b"}) fs::create_directories(fixture.folder / "mods" / pack / "afs");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        QWidget& d = *dialog;
        auto* packs = find<QTreeWidget>(d, 401);
        // An error box of a tool that cannot list its targets from the test
        // disc is answered, and the tab stays as laid out.
        const auto box = answer_box(QMessageBox::Ok);
        // Sets the index one below the wanted mode and presses Down, so the change arrives as a
        // key press; for example, choose_mode(6) starts at index 5 and lands on 6.
        const auto choose_mode = [&](int mode) {
            show_tab(d, 3);
            auto* modes = find<QComboBox>(d, 501);
            modes->setCurrentIndex(mode - 1);
            QTest::keyClick(modes, Qt::Key_Down);
        };
        switch (action) {
            case 0:
                pick_down(d, 201);
                break;
            case 1:
                pick_down(d, 202);
                break;
            case 2:
                pick_down(d, 203);
                break;
            case 3:
                pick_down(d, 204);
                break;
            case 4:
                show_tab(d, 1);
                pick_down(d, 302);
                break;
            case 5:
                QTest::keyClicks(find<QLineEdit>(d, 101), "x");
                break;
            case 6:
                find<QPushButton>(d, 303)->click();
                break;
            case 7:
                find<QCheckBox>(d, 403)->click();
                break;
            case 8:
                // The second row is selected before moving it up, so the pack order really
                // changes.
                packs->setCurrentItem(packs->topLevelItem(1));
                find<QPushButton>(d, 404)->click();
                break;
            case 9:
                find<QPushButton>(d, 405)->click();
                break;
            case 10:
                packs->topLevelItem(1)->setCheckState(0, Qt::Checked);
                break;
            case 11:
                choose_mode(1);
                break;
            case 12:
                choose_mode(1);
                pick_down(d, 502);
                break;
            case 13:
                choose_mode(6);
                pick_down(d, 503);
                break;
            case 14:
                choose_mode(2);
                pick_down(d, 504);
                // Confirms that Down really moved this box, so an empty marker cannot come from a
                // missed change.
                QCOMPARE(find<QComboBox>(d, 504)->currentIndex(), 1);
                break;
            case 15:
                // A refresh with nothing changed on disk.
                find<QPushButton>(d, 402)->click();
                break;
        }
        QCOMPARE(text_of(d, 107), marks ? QString("Unsaved changes") : QString());
    }

    void saveWithAWrongFolderWritesTheRecord() {
        Fixture fixture;
        test_support::write_file(fixture.settings, test_support::launcher_cfg_text(saved_record()));
        auto dialog = fixture.open();
        QVERIFY(dialog);
        const fs::path nowhere = fixture.dir / "nowhere";
        // A folder that does not exist is still saved as typed.
        find<QLineEdit>(*dialog, 101)->setText(QString::fromStdString(nowhere.string()));
        find<QPushButton>(*dialog, 105)->click();
        LauncherSettings expected = saved_record();
        expected.disc_folder = nowhere;
        expected.enabled_packs.clear();  // no pack folders exist
        QCOMPARE(test_support::read_file(fixture.settings), test_support::launcher_cfg_text(expected));
        QCOMPARE(text_of(*dialog, 107), QString("Settings saved"));
    }

    void launchAndRunTestNeedTheDisc() {
        // The same check runs for the launch button and the run-test button. Each is enabled by
        // force because it may start disabled without a disc.
        for (int id : {1, 505}) {
            Fixture fixture;
            auto dialog = fixture.open();
            QVERIFY(dialog);
            const auto box = answer_box(QMessageBox::Ok);
            find<QPushButton>(*dialog, id)->setEnabled(true);
            find<QPushButton>(*dialog, id)->click();
            QVERIFY(box->seen);
            QCOMPARE(box->text, disc_folder_text);
            QVERIFY(dialog->isVisible());
            // The wait gives a started game time to write game.args, so its absence shows that
            // nothing started; no settings file was written either.
            QTest::qWait(200);
            QVERIFY(!fs::exists(fixture.folder / "game.args"));
            QVERIFY(!fs::exists(fixture.settings));
        }
    }

    void launchGameSavesStartsAndCloses() {
        Fixture fixture;
        fixture.add_disc();
        auto dialog = fixture.open();
        QVERIFY(dialog);
        // Launching saves first and hides the dialog, while the game writes its arguments in the
        // background, hence the polling QTRY check.
        find<QPushButton>(*dialog, 1)->click();
        QVERIFY(fs::exists(fixture.settings));
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(fs::exists(fixture.folder / "game.args"));
        QCOMPARE(read_lines(fixture.folder / "game.args"),
                 (Lines{"--data", (fixture.folder / "disc_extracted").string()}));
    }

    void runTestStartsTheToolAndStays() {
        Fixture fixture;
        fixture.add_disc();
        auto dialog = fixture.open();
        QVERIFY(dialog);
        show_tab(*dialog, 3);
        auto* modes = find<QComboBox>(*dialog, 501);
        // Index 3 then Down lands on the mode shown as "Music and jingles". The expected arguments
        // pair mode 4 with the first id that build_test_catalogue lists for it.
        modes->setCurrentIndex(3);
        QTest::keyClick(modes, Qt::Key_Down);  // "Music and jingles"
        QVERIFY(find<QPushButton>(*dialog, 505)->isEnabled());
        find<QPushButton>(*dialog, 505)->click();
        QTRY_VERIFY(fs::exists(fixture.folder / "game.args"));
        const fs::path disc = fixture.folder / "disc_extracted";
        const std::int32_t first = build_test_catalogue(4, disc / "AFSLIST0.AFS").front().id;
        QCOMPARE(read_lines(fixture.folder / "game.args"),
                 (Lines{"--data", disc.string(), "--dev", "4", std::to_string(first), "0", "0"}));
        // Running a test neither saves nor closes the dialog.
        QVERIFY(!fs::exists(fixture.settings));
        QVERIFY(dialog->isVisible());
    }

    void aGameThatCannotStartIsReported() {
        Fixture fixture;
        fixture.add_disc();
        // With the game script removed the start fails and is reported in a box; the settings had
        // already been saved before the start.
        fs::remove(fixture.folder / "OstranePC");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        const auto box = answer_box(QMessageBox::Ok);
        find<QPushButton>(*dialog, 1)->click();
        QVERIFY(box->seen);
        QVERIFY2(box->text.startsWith("Cannot start OstranePC"), qPrintable(box->text));
        QVERIFY(dialog->isVisible());
        QVERIFY(fs::exists(fixture.settings));
    }

    void withoutASelectedRowNothingIsAssignedOrMoved() {
        Fixture fixture;
        for (const char* pack : {"a", "b"}) fs::create_directories(fixture.folder / "mods" / pack / "afs");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        show_tab(*dialog, 1);
        auto* keys = find<QTreeWidget>(*dialog, 301);
        keys->clearSelection();  // the current row stays, but no row is selected
        // The key picker is disabled while no row is selected.
        QVERIFY(!find<QComboBox>(*dialog, 302)->isEnabled());

        show_tab(*dialog, 2);
        auto* packs = find<QTreeWidget>(*dialog, 401);
        packs->clearSelection();
        // Move down with no selection leaves "a" on top.
        find<QPushButton>(*dialog, 405)->click();
        QCOMPARE(packs->topLevelItem(0)->text(0), QString("a"));
    }

    void keysSwapAndReset() {
        Fixture fixture;
        auto dialog = fixture.open();
        QVERIFY(dialog);
        show_tab(*dialog, 1);
        auto* keys = find<QTreeWidget>(*dialog, 301);
        const int action = keys->columnWidth(0);
        const int key = keys->columnWidth(1);
        // Two thirds and one third of the room beside the scroll bar.
        QVERIFY2(action + key <= keys->viewport()->width() && action + key >= keys->viewport()->width() - 4,
                 qPrintable(QString("%1 + %2 in %3").arg(action).arg(key).arg(keys->viewport()->width())));
        // Within two pixels, the action column is twice as wide as the key column.
        QVERIFY(std::abs(action - 2 * key) <= 2);

        keys->setCurrentItem(keys->topLevelItem(4));
        auto* picker = find<QComboBox>(*dialog, 302);
        QCOMPARE(picker->currentText(), QString("Return"));
        // The same one-below-then-Down trick. Giving row 4 the key "Q" swaps with row 9, which
        // held "Q" and now shows "Return".
        picker->setCurrentIndex(picker->findText("Q") - 1);
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(keys->topLevelItem(4)->text(1), QString("Q"));
        QCOMPARE(keys->topLevelItem(9)->text(1), QString("Return"));
        find<QPushButton>(*dialog, 105)->click();
        LauncherSettings expected;
        // The expected bindings are built through assign_key, so they include the same swap.
        assign_key(expected, 4, 20);
        QCOMPARE(load_launcher_settings(fixture.settings).key_bindings, expected.key_bindings);

        // Reset restores the default keys, and saving writes them.
        find<QPushButton>(*dialog, 303)->click();
        QCOMPARE(keys->topLevelItem(4)->text(1), QString("Return"));
        find<QPushButton>(*dialog, 105)->click();
        QCOMPARE(load_launcher_settings(fixture.settings).key_bindings, default_key_bindings());
    }

    void modsReachTheSavedFile() {
        Fixture fixture;
        const fs::path mods = fixture.folder / "mods";
        for (const char* pack : {"a", "b", "c"}) fs::create_directories(mods / pack / "afs");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        show_tab(*dialog, 2);
        auto* packs = find<QTreeWidget>(*dialog, 401);
        packs->topLevelItem(2)->setCheckState(0, Qt::Checked);  // "c"
        packs->topLevelItem(0)->setCheckState(0, Qt::Checked);  // "a"
        packs->setCurrentItem(packs->topLevelItem(2));
        // Rows were a, b, c with a and c ticked; moving c up gives a, c, b.
        find<QPushButton>(*dialog, 404)->click();  // "c" above "b"
        fs::create_directories(mods / "0new" / "afs");
        // After the refresh the ticked a and c stay first, and the unticked 0new and b follow in
        // name order, putting b last.
        find<QPushButton>(*dialog, 402)->click();
        QCOMPARE(packs->topLevelItemCount(), 4);
        QCOMPARE(packs->topLevelItem(3)->text(0), QString("b"));
        find<QPushButton>(*dialog, 105)->click();
        // Only ticked packs are saved, in row order.
        QCOMPARE(load_launcher_settings(fixture.settings).enabled_packs, (std::vector<fs::path>{"a", "c"}));

        // Removing an afs folder that was never made is harmless. The button must create it and
        // open the mods folder once as a local-file URL.
        fs::remove_all(mods / "afs");
        find<QPushButton>(*dialog, 103)->click();
        QVERIFY(fs::is_directory(mods / "afs"));
        QCOMPARE(fixture.opened.size(), std::size_t(1));
        QCOMPARE(fixture.opened[0], QUrl::fromLocalFile(QString::fromStdString(mods.string())));
        // With open_url reporting failure, the dialog shows an error box instead.
        fixture.open_works = false;
        const auto box = answer_box(QMessageBox::Ok);
        find<QPushButton>(*dialog, 103)->click();
        QVERIFY(box->seen);
        QCOMPARE(box->text, QString("Cannot open the mods folder"));
    }

    void openModsFolderKeepsTheLooseFilesFolderOfAnyCase() {
        // The game finds "afs" ignoring case; a second, empty "afs" beside
        // "AFS" would hide the player's loose files from it.
        Fixture fixture;
        const fs::path mods = fixture.folder / "mods";
        fs::create_directories(mods / "AFS");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        find<QPushButton>(*dialog, 103)->click();
        QCOMPARE(fixture.opened.size(), std::size_t(1));
        std::vector<std::string> entries;
        // Only "AFS" remains, so opening added no lowercase twin.
        for (const auto& entry : fs::directory_iterator(mods)) entries.push_back(entry.path().filename());
        QCOMPARE(entries, std::vector<std::string>{"AFS"});
    }

    void browseFillsTheFolderAndReadsTheTests() {
        Fixture fixture;
        auto dialog = fixture.open();
        QVERIFY(dialog);
        show_tab(*dialog, 3);
        auto* modes = find<QComboBox>(*dialog, 501);
        modes->setCurrentIndex(3);
        QTest::keyClick(modes, Qt::Key_Down);
        QCOMPARE(text_of(*dialog, 506),
                 QString("Select your extracted US disc folder above to read the test list."));
        QCOMPARE(find<QComboBox>(*dialog, 502)->count(), 0);

        auto* folder = find<QLineEdit>(*dialog, 101);
        const QString before = folder->text();
        // picked is still empty here, so the browse counts as cancelled and the text stays.
        find<QPushButton>(*dialog, 102)->click();  // cancelled
        QCOMPARE(folder->text(), before);
        fixture.picked = QString::fromStdString(shared_disc().string());
        find<QPushButton>(*dialog, 102)->click();
        QCOMPARE(folder->text(), fixture.picked);
        // After a real pick, the test list fills, run-test enables, and the browse counts as an
        // unsaved change.
        QVERIFY(find<QComboBox>(*dialog, 502)->count() > 0);
        QVERIFY(find<QPushButton>(*dialog, 505)->isEnabled());
        QCOMPARE(text_of(*dialog, 107), QString("Unsaved changes"));
    }

    void anUpdateIsOfferedAndInstalled() {
        // Both answers are tried. Yes hides the dialog and runs the updater with --install and the
        // number the check printed; No keeps the dialog open and installs nothing.
        for (const bool yes : {false, true}) {
            Fixture fixture;
            fixture.add_updater("echo 1003; exit 0");
            auto dialog = fixture.open();
            QVERIFY(dialog);
            // The check runs in the background, so the status first shows it in progress and the
            // update button stays disabled until it ends.
            QCOMPARE(text_of(*dialog, 109), QString("v0.1.2   /   Checking for updates..."));
            QVERIFY(!find<QPushButton>(*dialog, 108)->isEnabled());
            QTRY_COMPARE(text_of(*dialog, 109), QString("v0.1.2   /   Update available"));
            QCOMPARE(text_of(*dialog, 108), QString("Update to v0.1.3"));
            // The updater was run with the launcher folder as its working directory.
            QCOMPARE(read_lines(fixture.folder / "check.cwd"), Lines{fixture.folder.string()});

            const auto box = answer_box(yes ? QMessageBox::Yes : QMessageBox::No);
            find<QPushButton>(*dialog, 108)->click();
            QVERIFY(box->seen);
            QVERIFY(box->text.contains("Unsaved settings will be lost.\n\nDownload"));
            if (yes) {
                QVERIFY(!dialog->isVisible());
                QTRY_VERIFY(fs::exists(fixture.folder / "install.args"));
                QCOMPARE(read_lines(fixture.folder / "install.args"), (Lines{"--install", "1003"}));
            } else {
                QVERIFY(dialog->isVisible());
                QTest::qWait(200);
                QVERIFY(!fs::exists(fixture.folder / "install.args"));
            }
        }
    }

    void aSlowUpdaterGivesNoResult() {
        Fixture fixture;
        // A 500 ms deadline against a check that sleeps 10 s, so the dialog gives up and offers a
        // manual check.
        fixture.deadline = 500ms;
        fixture.add_updater("sleep 10; echo 1003");
        auto dialog = fixture.open();
        QVERIFY(dialog);
        QTRY_COMPARE(text_of(*dialog, 109), QString("v0.1.2   /   Could not check for updates"));
        QCOMPARE(text_of(*dialog, 108), QString("Check for updates"));
        QVERIFY(find<QPushButton>(*dialog, 108)->isEnabled());
    }

    void anUpdateCheckFaultAtStartEndsTheDialog() {
        Fixture fixture;
        // A looping link makes the updater existence test throw. The box is armed before init
        // because init shows the error modally and then returns false.
        const std::string message =
            test_support::make_looping_link(fixture.folder / "OstraneUpdate", "exists");
        const auto box = answer_box(QMessageBox::Ok);
        LauncherDialog dialog(fixture.shell());
        QVERIFY(!dialog.init_launcher_dialog());
        QVERIFY(box->seen);
        QCOMPARE(box->text, QString::fromStdString(message));
    }

    void aLocalBuildOpensTheReleasePage() {
        Fixture fixture;
        // Without an updater script the dialog reports a local build, and its button opens
        // release_page through open_url.
        auto dialog = fixture.open();
        QVERIFY(dialog);
        QCOMPARE(text_of(*dialog, 109), QString("v0.1.2   /   Local build"));
        QCOMPARE(text_of(*dialog, 108), QString("GitHub releases"));
        find<QPushButton>(*dialog, 108)->click();
        QCOMPARE(fixture.opened, std::vector<QUrl>{QUrl("https://example.invalid/releases")});
    }

    void theBannerAndTheTabs() {
        Fixture fixture;
        fixture.add_disc();
        auto dialog = fixture.open();
        QVERIFY(dialog);
        QWidget* banner = find(*dialog, 106);
        const QImage picture = banner->grab().toImage();
        // The bottom-right pixel must have the banner's background colour.
        QCOMPARE(picture.pixelColor(picture.width() - 2, picture.height() - 2), QColor(16, 45, 69));
        const int h = picture.height();
        int light = 0;
        for (int y = 0; y < h; ++y) {
            // The band starts at 1.1 heights and spans two heights; for a banner 100 pixels high,
            // that is columns 110 to 309.
            for (int x = 11 * h / 10; x < 11 * h / 10 + 2 * h; ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++light;
            }
        }
        // More than 20 near-white pixels in that band shows light drawing there.
        QVERIFY(light > 20);
        for (int tab = 0; tab < 4; ++tab) {
            show_tab(*dialog, tab);
            // A screenshot of each tab is saved to the working folder; the test only requires that
            // saving succeeds.
            QVERIFY(dialog->grab().save(QString("launcher-tab-%1.png").arg(tab)));
        }
    }

    void theProgramChecksForUpdatesBesideItself() {
        test_support::TempDir dir;
        const fs::path folder = dir / "package";
        fs::create_directories(folder);
        // Copying the built program beside the fake updater makes the package folder the
        // launcher's own folder.
        fs::copy_file(LAUNCHER_PROGRAM, folder / "launcher");
        write_script(folder / "OstraneUpdate",
                     "d=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/check.args\"\n"
                     // The test polls for check.cwd while this runs: it appears whole, by a rename, and
                     // only after check.args is written, so a busy machine cannot show it half written.
                     "pwd > \"$d/check.tmp\" && mv \"$d/check.tmp\" \"$d/check.cwd\"\necho 1002\n");
        test_support::write_file(folder / "START-HERE.txt", std::string_view("Run the launcher."));
        QProcess process;
        // XDG_DATA_HOME and HOME send per-user files into the temporary folder, and the offscreen
        // platform needs no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
        environment.insert("HOME", QString::fromStdString((dir / "home").string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        process.start(QString::fromStdString((folder / "launcher").string()));
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(folder / "check.cwd"), 20000);
        QCOMPARE(read_lines(folder / "check.args"), Lines{"--check"});
        QCOMPARE(read_lines(folder / "check.cwd"), Lines{folder.string()});
        QTest::qWait(300);
        // The launcher is still running after the check's answer.
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished();
        // No settings file appears, either under the redirected data folder or beside the program.
        QVERIFY(!fs::exists(dir / "data" / "Ostrane" / "OstranePC" / "launcher.cfg"));
        QVERIFY(!fs::exists(folder / "launcher.cfg"));
    }
};

// QTEST_MAIN creates the application and runs each slot. The moc include supplies the Q_OBJECT
// code for a class declared in a .cpp file.
QTEST_MAIN(LauncherDialogTest)
#include "launcher_dialog_test.moc"

/*
 * Builds and runs the launcher's Qt dialog: a fixed-size window whose controls are placed in
 * dialog units and found again through numeric object names. `init_launcher_dialog` must run
 * before `exec`: it loads the settings through the shell, fills every control, connects the
 * signals and starts an update check, and `run_launcher` shows the dialog only when all of that
 * succeeded. Player actions go through `handle`, which shows any exception in a message box, and
 * change the shared `settings_`, `packs_` and `dev_tab_` state that `save_and_start` turns into a
 * saved settings file, a game start or a test run. The tab pages stay empty; `show_tab_page` shows
 * or hides controls by the hundreds digit of their id. Update checks run child processes kept in
 * `processes_` and polled by a timer until they end or the dialog closes.
 */
#include "launcher/qt/launcher_dialog.hpp"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "data/disc_folder.hpp"
#include "launcher/launch.hpp"
#include "launcher/settings_writer.hpp"
#include "platform/file_names.hpp"
#include "platform/program_icon.hpp"

namespace fs = std::filesystem;

namespace {

// Takes an explicit length, so the view need not end in a null character.
QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string utf8(const QString& text) {
    return text.toStdString();
}
// Converts through the path's narrow `string()` form.
QString qt_path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Copies the row-major pixel array one pixel at a time; with a size of 32, pixel (x 3, y 2) is
// taken from index 2 * 32 + 3 = 67.
QImage program_icon_image() {
    const auto pixels = platform::program_icon_pixels();
    QImage image(platform::program_icon_size, platform::program_icon_size, QImage::Format_ARGB32);
    for (int y = 0; y < platform::program_icon_size; ++y) {
        for (int x = 0; x < platform::program_icon_size; ++x) {
            image.setPixel(x, y, pixels[static_cast<std::size_t>(y * platform::program_icon_size + x)]);
        }
    }
    return image;
}

// 9-point "Segoe UI" where the system has it, else its own sans.
QFont launcher_font() {
    QFont font = QFontDatabase::families().contains("Segoe UI")
                     ? QFont("Segoe UI")
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(9);
    return font;
}

// The owner-drawn banner strip at the top.
class Banner : public QWidget {
  public:
    Banner(const QFont& dialog_font, const QImage& icon, QWidget* parent)
        : QWidget(parent), dialog_font_(dialog_font), icon_(icon) {}

  protected:
    // Repaints the whole strip on every paint event, scaled to the widget's current rectangle.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw_banner(painter, rect(), dialog_font_, icon_);
    }

  private:
    QFont dialog_font_;
    QImage icon_;
};

// The row the player selected, if any; the current row may remain after the
// selection was cleared, and then it is none.
std::optional<std::size_t> selected_row(const QTreeWidget& view) {
    const QList<QTreeWidgetItem*> selected = view.selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(view.indexOfTopLevelItem(selected.front()));
}

// Never returns normally; always ends in a `std::system_error` carrying ENOENT, EACCES or EIO.
[[noreturn]] void raise_cannot_start(const fs::path& program) {
    // Qt reports no error number for a detached start; tell the common causes apart.
    std::error_code ec;
    // A missing program gives ENOENT, one present but not executable gives EACCES, and anything
    // else falls back to EIO; the error code keeps `exists` from throwing, and a failed check
    // counts as missing.
    const int error = !fs::exists(program, ec) ? ENOENT : ::access(program.c_str(), X_OK) != 0 ? EACCES : EIO;
    throw std::system_error(error, std::generic_category(), "Cannot start OstranePC");
}

}  // namespace

// Wires the dialog to the real desktop: settings path, update deadline, folder picker and URL
// opener; tests can pass another `LauncherShell`.
LauncherShell desktop_shell() {
    return {
        .settings_path = launcher_settings_path,
        .launcher_directory =
            [] {
                const QString folder = QCoreApplication::applicationDirPath();
                // An empty application folder means the launcher cannot find its own folder, so
                // later paths such as `mods` would be wrong; this stops initialisation instead.
                if (folder.isEmpty()) throw std::runtime_error("Cannot locate the launcher");
                return fs::path(utf8(folder));
            },
        .check_deadline = update_check_deadline,
        .pick_folder = [](QWidget* owner) { return QFileDialog::getExistingDirectory(owner); },
        .open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
    };
}

// Everything scales from the strip's height h; with h = 60 the icon is 40 pixels square at (left +
// 15, top + 10), the title font is 24 pixels tall, and the title starts at left + 66.
void draw_banner(QPainter& painter, const QRect& area, const QFont& dialog_font, const QImage& icon) {
    const int h = area.height();
    painter.fillRect(area, QColor(16, 45, 69));
    const int icon_size = 2 * h / 3;
    painter.drawImage(QRect(area.left() + h / 4, area.top() + h / 6, icon_size, icon_size), icon);

    QFont title = dialog_font;
    title.setPixelSize(std::max(1, 2 * h / 5));
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(QColor(245, 250, 255));
    const int title_x = area.left() + 11 * h / 10;
    painter.drawText(QRect(title_x, area.top(), area.right() - title_x, h), Qt::AlignLeft | Qt::AlignVCenter,
                     "Ostrane");

    painter.setFont(dialog_font);
    painter.setPen(QColor(166, 211, 236));
    // The right-aligned text is inset by h / 3 from the right edge, 20 pixels when h is 60.
    painter.drawText(QRect(area.left(), area.top(), area.width() - h / 3, h),
                     Qt::AlignRight | Qt::AlignVCenter, "V E L M A R C H");
}

LauncherDialog::LauncherDialog(LauncherShell shell, QWidget* parent)
    : QDialog(parent), shell_(std::move(shell)), dialog_font_(launcher_font()), icon_(program_icon_image()) {
    // Dialog units: a quarter of the font's average character width, an
    // eighth of its height.
    const QFontMetrics metrics(dialog_font_);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The advance of all 52 letters divided by 26 is twice the average width; adding 1 before
    // halving rounds it, so a 312-pixel run gives (12 + 1) / 2 = 6.
    base_x_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    base_y_ = metrics.height();
    setFont(dialog_font_);
    setWindowTitle("Ostrane | Velmarch");
    setWindowIcon(QIcon(QPixmap::fromImage(icon_)));
    // 362 by 342 dialog units; with `base_x_` 6 and `base_y_` 15 the dialog is 543 by 641 pixels
    // and cannot be resized.
    setFixedSize(362 * base_x_ / 4, 342 * base_y_ / 8);
    build_controls();
    update_timer_.setInterval(update_poll_interval);
    // Every poll goes through `handle`, so a failing poll is shown to the player instead of
    // crossing the event loop.
    connect(&update_timer_, &QTimer::timeout, this, [this] { handle([this] { poll_update(); }); });
}

// Also ends a running update check when the dialog is destroyed without `done`; after `done` has
// already released the process, this only stops the timer again.
LauncherDialog::~LauncherDialog() {
    stop_update_check();
}

// Looks a widget up by the numeric object name that `place` gave it; labels placed with -1 share
// that name and are not looked up here.
QWidget* LauncherDialog::control(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

template <typename Widget>
Widget* LauncherDialog::control_as(int id) const {
    return findChild<Widget*>(QString::number(id));
}

// Converts dialog units to pixels: x and width in quarters of `base_x_`, y and height in eighths
// of `base_y_`; with `base_x_` 6 and `base_y_` 15, x 12 gives 18 pixels and y 61 gives 114.
void LauncherDialog::place(QWidget* widget, int id, int x, int y, int width, int height,
                           bool natural_height) {
    widget->setObjectName(QString::number(id));
    // With `natural_height` the given height is ignored and the widget keeps its own preferred
    // height; combo boxes use this.
    const int pixel_height = natural_height ? widget->sizeHint().height() : height * base_y_ / 8;
    widget->setGeometry(x * base_x_ / 4, y * base_y_ / 8, width * base_x_ / 4, pixel_height);
}

void LauncherDialog::build_controls() {
    const auto label = [this](int id, const char* text, int x, int y, int w, int h) {
        auto* widget = new QLabel(text, this);
        widget->setWordWrap(h > 12);
        // Only labels taller than 12 units, more than one line, wrap their text.
        widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(widget, id, x, y, w, h);
        return widget;
    };
    const auto button = [this](int id, const char* text, int x, int y, int w, int h) {
        auto* widget = new QPushButton(text, this);
        // Auto-default is turned off so that Enter does not trigger whichever button has focus;
        // only Launch game is the default.
        widget->setAutoDefault(false);
        place(widget, id, x, y, w, h);
        return widget;
    };
    const auto combo = [this](int id, int x, int y, int w, int h) {
        auto* widget = new QComboBox(this);
        place(widget, id, x, y, w, h, true);
        return widget;
    };
    const auto list = [this](int id, int x, int y, int w, int h) {
        auto* widget = new QTreeWidget(this);
        widget->setRootIsDecorated(false);
        widget->setSelectionMode(QAbstractItemView::SingleSelection);
        widget->setSelectionBehavior(QAbstractItemView::SelectRows);
        place(widget, id, x, y, w, h);
        return widget;
    };

    // The tab control first, so that every page control lies above it.
    auto* tabs = new QTabWidget(this);
    for (const char* title : {"  Graphics  ", "  Controls  ", "  Mods  ", " Developer Tools "}) {
        // The pages stay empty: every control is a child of the dialog laid over the tab control,
        // and `show_tab_page` decides which ones show.
        tabs->addTab(new QWidget, title);
    }
    place(tabs, 104, 12, 85, 338, 186);

    auto* banner = new Banner(dialog_font_, icon_, this);
    place(banner, 106, 0, 0, 362, 40);
    label(-1, "US disc folder   /   Extract your ISO into disc_extracted or browse below", 12, 48, 338, 11);
    auto* folder = new QLineEdit(this);
    place(folder, 101, 12, 61, 275, 15);
    button(102, "Browse...", 292, 60, 58, 17);

    // Ids in the 200s belong to the Graphics page, 300s to Controls, 400s to Mods and 500s to
    // Developer Tools; `show_tab_page` depends on this numbering.
    label(211, "3D render resolution", 27, 117, 117, 12);
    combo(201, 154, 114, 180, 100);
    label(212, "Window mode", 27, 142, 117, 12);
    combo(204, 154, 139, 180, 64);
    label(213, "Anti-aliasing", 27, 167, 117, 12);
    combo(202, 154, 164, 180, 80);
    label(214, "Texture filtering", 27, 192, 117, 12);
    combo(203, 154, 189, 180, 64);
    label(215,
          "Anti-aliasing and filtering apply to OpenGL scenes. Unsupported MSAA levels step down "
          "automatically.",
          27, 220, 306, 32);

    list(301, 22, 108, 318, 108);
    label(311, "Assign key", 22, 224, 51, 12);
    combo(302, 77, 221, 167, 120);
    button(303, "Reset keys", 253, 220, 87, 17);
    label(312, "Select an action and choose a key. Assigning a used key swaps bindings.", 22, 244, 319, 20);

    list(401, 22, 108, 318, 87);
    button(404, "Move up", 22, 200, 61, 16);
    button(405, "Move down", 87, 200, 61, 16);
    button(402, "Refresh", 169, 200, 57, 16);
    // Id 103 lies outside the page ranges, so `show_tab_page` shows it on the Mods page by its own
    // rule.
    button(103, "Open mods folder", 230, 200, 110, 16);
    auto* loose = new QCheckBox("Enable loose files in mods/afs (lowest priority)", this);
    place(loose, 403, 22, 221, 316, 12);
    label(411,
          "Put files in mods/Pack name/afs/00012.bin, then refresh. The first checked pack with a matching "
          "file "
          "wins.",
          22, 238, 317, 27);

    label(511, "Test mode", 24, 114, 76, 12);
    combo(501, 105, 111, 232, 125);
    label(512, "Target", 24, 137, 76, 12);
    combo(502, 105, 134, 232, 160);
    label(507, "Options", 24, 160, 76, 12);
    combo(503, 105, 157, 100, 120);
    combo(504, 210, 157, 127, 85);
    label(506, "", 24, 183, 312, 35);
    label(513, "Temporary save. Mods off. F12 exits the test.", 24, 230, 214, 24);
    button(505, "Run test", 246, 225, 91, 21);

    // The update status (109) and button (108) sit below the tab control, so they show on every
    // page.
    label(109, "", 13, 282, 240, 17);
    button(108, "Check for updates", 252, 277, 98, 20);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, -1, 12, 302, 338, 1);
    label(107, "", 12, 315, 137, 15);
    button(2, "Cancel", 151, 311, 53, 20);
    button(105, "Save", 209, 311, 51, 20);
    // Launch game is the default button, so Enter in the dialog starts the game.
    auto* launch = button(1, "Launch game", 265, 311, 85, 20);
    launch->setAutoDefault(true);
    launch->setDefault(true);
}

// Anything not derived from `std::exception` is not caught here.
void LauncherDialog::handle(const std::function<void()>& action) {
    // No exception may cross Qt's event loop: each one is shown to the player.
    try {
        action();
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, "Ostrane launcher", QString::fromUtf8(e.what()),
                        QMessageBox::Ok, this);
        // The box is modal; the action that threw is abandoned and the dialog stays open.
        box.exec();
    }
}

// Sets the footer status label (107) that Save later overwrites with "Settings saved".
void LauncherDialog::mark_unsaved() {
    control_as<QLabel>(107)->setText("Unsaved changes");
}

int LauncherDialog::test_mode() const {
    return control_as<QComboBox>(501)->currentIndex();
}

// Returns true only if every step inside completed; after any exception the error was already
// shown, and the caller then skips the dialog.
bool LauncherDialog::init_launcher_dialog() {
    bool ready = false;
    handle([&] {
        settings_path_ = shell_.settings_path();
        launcher_folder_ = shell_.launcher_directory();
        mods_folder_ = launcher_folder_ / "mods";

        settings_ = load_launcher_settings(settings_path_);
        // The base ends in a separator, as the game passes its own folder.
        settings_.disc_folder = find_disc_folder(launcher_folder_ / "", settings_.disc_folder);
        const DialogChoices choices = dialog_choices(settings_);
        auto* folder = control_as<QLineEdit>(101);
        // The text is set before `textChanged` is connected below, so filling it does not mark the
        // settings unsaved.
        folder->setText(qt_text(choices.folder_text));

        auto* tabs = control_as<QTabWidget>(104);
        const auto fill = [this](int id, const auto& labels, std::size_t selected) {
            auto* box = control_as<QComboBox>(id);
            for (const auto& text : labels) box->addItem(qt_text(text));
            // The combo boxes' indices match the label lists, so the index from `DialogChoices`
            // selects the label directly.
            box->setCurrentIndex(static_cast<int>(selected));
        };
        fill(201, resolution_labels(), choices.resolution);
        fill(204, window_mode_labels, choices.window_mode);
        fill(202, msaa_labels, choices.msaa);
        fill(203, filtering_labels, choices.filtering);
        fill(501, test_mode_labels, 0);

        // Controls tab.
        auto* keys = control_as<QTreeWidget>(301);
        keys->setHeaderLabels({"Action", "Key"});
        for (const KeyAction& action : key_actions)
            new QTreeWidgetItem(keys, {qt_text(action.label), QString()});
        keys->header()->setStretchLastSection(false);
        // The view is not laid out before it is shown: its width is taken
        // inside the frame, less the vertical scroll bar and 2 pixels.
        const int width = keys->contentsRect().width() -
                          keys->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, keys) - 2;
        // Two thirds of the width go to the action and one third to the key; a width of 300 gives
        // 200 and 100 pixels.
        keys->setColumnWidth(0, width * 2 / 3);
        keys->setColumnWidth(1, width / 3);
        key_choices_ = key_picker_entries();
        auto* picker = control_as<QComboBox>(302);
        // Each entry carries its scancode as item data, in the same order as `key_choices_`, so a
        // combo index indexes that vector.
        for (const KeyChoice& choice : key_choices_) picker->addItem(qt_text(choice.name), choice.scancode);
        // Makes row 0 current so the Controls page opens with the first action under the cursor.
        keys->setCurrentItem(keys->topLevelItem(0));

        // Mods tab.
        auto* pack_view = control_as<QTreeWidget>(401);
        pack_view->setHeaderLabels({"Mod packs   /   highest priority first"});
        control_as<QCheckBox>(403)->setChecked(choices.loose_files);

        // Routing: user picks arrive through `activated`, so selections made
        // here never assign a key or mark changes.
        connect(control_as<QPushButton>(108), &QPushButton::clicked, this,
                [this] { handle([this] { update_button(); }); });
        connect(control_as<QComboBox>(501), &QComboBox::activated, this,
                [this] { handle([this] { on_test_mode_changed(); }); });
        // Focus leaving the folder field is caught in `eventFilter`.
        folder->installEventFilter(this);
        for (int id : {201, 202, 203, 204}) {
            connect(control_as<QComboBox>(id), &QComboBox::activated, this, [this] { mark_unsaved(); });
        }
        connect(folder, &QLineEdit::textChanged, this, [this] { mark_unsaved(); });
        connect(tabs, &QTabWidget::currentChanged, this, [this] { show_tab_page(); });
        connect(control_as<QPushButton>(2), &QPushButton::clicked, this, [this] { reject(); });
        connect(control_as<QPushButton>(102), &QPushButton::clicked, this, [this] {
            handle([this] {
                pick_disc_folder();
                // A new folder means a new list of test targets, so the Developer Tools lists are
                // read again whenever a test mode is chosen.
                if (test_mode() > 0) on_test_mode_changed();
            });
        });
        connect(control_as<QPushButton>(103), &QPushButton::clicked, this,
                [this] { handle([this] { open_mods_folder(); }); });
        connect(picker, &QComboBox::activated, this, [this](int index) {
            // Marks the settings unsaved even if no action row is selected.
            mark_unsaved();
            handle([&] {
                const std::optional<std::size_t> action = selected_row(*control_as<QTreeWidget>(301));
                // Without a selected action row, or with no entry picked, nothing is assigned.
                if (!action || index < 0) return;
                // `at` throws on an index outside `key_choices_`, which `handle` then reports.
                assign_key(settings_, *action, key_choices_.at(static_cast<std::size_t>(index)).scancode);
                refresh_key_column();
            });
        });
        connect(keys, &QTreeWidget::itemSelectionChanged, this,
                [this] { handle([this] { sync_key_picker(); }); });
        connect(control_as<QPushButton>(303), &QPushButton::clicked, this, [this] {
            mark_unsaved();
            // Only the key bindings go back to the defaults; the other settings keep the values
            // they hold.
            settings_.key_bindings = default_launcher_settings().key_bindings;
            handle([this] { refresh_key_column(); });
        });
        connect(control_as<QPushButton>(402), &QPushButton::clicked, this, [this] {
            handle([this] {
                // Refresh first copies the current ticks into `settings_.enabled_packs` and then
                // scans, so ticks and order survive the rescan.
                rescan_mod_packs(
                    [this] { refresh_mod_packs(packs_, mods_folder_, settings_.enabled_packs); });
            });
        });
        for (const auto& [id, step] : {std::pair{404, -1}, std::pair{405, +1}}) {
            connect(control_as<QPushButton>(id), &QPushButton::clicked, this, [this, step = step] {
                mark_unsaved();
                // The view is rebuilt only when the move changed the list; the settings are marked
                // unsaved in either case.
                if (move_mod_pack(packs_, settings_.enabled_packs, step)) fill_mod_pack_view();
            });
        }
        connect(control_as<QCheckBox>(403), &QCheckBox::clicked, this, [this] { mark_unsaved(); });
        connect(pack_view, &QTreeWidget::itemChanged, this, [this, pack_view](QTreeWidgetItem* item) {
            // `fill_mod_pack_view` sets `refilling_packs_` while it builds the items, so its own
            // check-state and selection changes do not write back into `packs_`.
            if (refilling_packs_) return;
            const auto row = static_cast<std::size_t>(pack_view->indexOfTopLevelItem(item));
            // An item not found gives -1, which becomes the largest `size_t` and is skipped here.
            if (row >= packs_.rows.size()) return;
            const bool ticked = item->checkState(0) != Qt::Unchecked;
            // `itemChanged` also fires for changes other than the tick; only an actual tick change
            // updates the row and marks the settings unsaved.
            if (packs_.rows[row].ticked == ticked) return;
            packs_.rows[row].ticked = ticked;
            mark_unsaved();
        });
        connect(pack_view, &QTreeWidget::itemSelectionChanged, this, [this, pack_view] {
            if (refilling_packs_) return;
            // Keeps `packs_.selected` in step with the view, so Move up and Move down act on the
            // row the player sees.
            packs_.selected = selected_row(*pack_view);
        });
        connect(control_as<QPushButton>(105), &QPushButton::clicked, this,
                [this] { handle([this] { save_and_start(Start::save); }); });
        connect(control_as<QPushButton>(1), &QPushButton::clicked, this,
                [this] { handle([this] { save_and_start(Start::launch_game); }); });
        connect(control_as<QPushButton>(505), &QPushButton::clicked, this,
                [this] { handle([this] { save_and_start(Start::run_test); }); });

        // These steps fill the Developer Tools lists, the key column and the pack list before
        // `show_tab_page` sets which controls show for the open tab.
        on_test_mode_changed();
        refresh_key_column();
        rescan_mod_packs([this] { scan_mod_packs(packs_, mods_folder_, settings_.enabled_packs); });
        show_tab_page();
        control_as<QLabel>(107)->clear();
        // `apply_update_row` then shows the check's status and starts the poll timer while it is
        // running.
        start_update_check(update_, update_system(), true);
        apply_update_row();
        ready = true;
    });
    return ready;
}

bool LauncherDialog::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the folder field reads the test list again from the folder now in it.
    if (watched == control(101) && event->type() == QEvent::FocusOut && test_mode() > 0) {
        handle([this] { on_test_mode_changed(); });
    }
    // The event is passed on, so the line edit still handles its own focus change.
    return QDialog::eventFilter(watched, event);
}

void LauncherDialog::done(int result) {
    // The update check is ended before the dialog closes, whether by Cancel, Launch game or the
    // update button.
    stop_update_check();
    QDialog::done(result);
}

void LauncherDialog::show_tab_page() {
    const int tab = control_as<QTabWidget>(104)->currentIndex();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        bool numbered = false;
        const int id = child->objectName().toInt(&numbered);
        // A child shows only on the tab matching its hundreds digit minus 2: id 401 on tab 2, id
        // 512 on tab 3; ids outside 200 to 599 and unnumbered widgets are left as they are.
        if (numbered && id >= 200 && id <= 599) child->setVisible(id / 100 == tab + 2);
    }
    control(103)->setVisible(tab == 2);
    // Even on their own page, the test option label and the two option lists show only as far as
    // the test mode allows.
    const TestOptionVisibility shown = test_option_visibility(test_mode(), tab);
    control(507)->setVisible(shown.label);
    control(503)->setVisible(shown.option);
    control(504)->setVisible(shown.party);
    update();
}

void LauncherDialog::on_test_mode_changed() {
    const int mode = test_mode();
    const TestOptionVisibility shown =
        test_option_visibility(mode, control_as<QTabWidget>(104)->currentIndex());
    control(507)->setVisible(shown.label);
    control(503)->setVisible(shown.option);
    control(504)->setVisible(shown.party);
    dev_tab_ = dev_tab_layout(mode);
    // On failure the dialog still applies the layout from `dev_tab_layout` before passing the
    // error on, so the lists match the chosen mode.
    try {
        list_test_targets(dev_tab_, mode, disc_folder_from_text(utf8(control_as<QLineEdit>(101)->text())));
    } catch (...) {
        apply_dev_tab();
        throw;
    }
    apply_dev_tab();
}

// Each list is cleared and refilled, so the old selection is lost and the first new entry becomes
// current.
void LauncherDialog::apply_dev_tab() {
    const auto fill = [this](int id, const auto& entries, bool enabled) {
        auto* box = control_as<QComboBox>(id);
        box->clear();
        for (const auto& entry : entries) box->addItem(qt_text(entry));
        box->setEnabled(enabled);
    };
    std::vector<std::string> targets;
    // Only the target labels go into the list; `dev_tab_.targets` keeps the full entries for
    // `save_and_start`.
    for (const TestTarget& target : dev_tab_.targets) targets.push_back(target.label);
    fill(502, targets, dev_tab_.target_enabled);
    fill(503, dev_tab_.options, dev_tab_.option_enabled);
    fill(504, dev_tab_.parties, dev_tab_.party_enabled);
    control_as<QLabel>(507)->setText(qt_text(dev_tab_.options_label));
    control_as<QLabel>(506)->setText(qt_text(dev_tab_.description));
    control(505)->setEnabled(dev_tab_.run_enabled);
}

void LauncherDialog::refresh_key_column() {
    const auto names = key_column(settings_);
    auto* keys = control_as<QTreeWidget>(301);
    // Row i of the view receives name i; the view has one row per key action.
    for (std::size_t i = 0; i < names.size(); ++i) {
        keys->topLevelItem(static_cast<int>(i))->setText(1, qt_text(names[i]));
    }
    sync_key_picker();
}

void LauncherDialog::sync_key_picker() {
    auto* picker = control_as<QComboBox>(302);
    const int current = picker->currentIndex();
    // The leading `::` calls the free function of the same name rather than this member, which
    // would recurse.
    const KeyPickerState state = ::sync_key_picker(
        settings_, selected_row(*control_as<QTreeWidget>(301)), key_choices_,
        current < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(current)));
    picker->setEnabled(state.enabled);
    // The picker's current entry changes only when the free function returns a selection.
    if (state.selection) picker->setCurrentIndex(static_cast<int>(*state.selection));
}

void LauncherDialog::fill_mod_pack_view() {
    auto* view = control_as<QTreeWidget>(401);
    refilling_packs_ = true;
    view->clear();
    for (const ModPackRow& row : packs_.rows) {
        auto* item = new QTreeWidgetItem(view, {qt_path(row.name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (packs_.selected) {
        QTreeWidgetItem* item = view->topLevelItem(static_cast<int>(*packs_.selected));
        view->setCurrentItem(item);
        view->scrollToItem(item);
    }
    // The flag clears only after the rows, checks and selection are all in place.
    refilling_packs_ = false;
}

// Rebuilds the view whether the scan succeeds or throws, then rethrows the scan's error for
// `handle` to show.
void LauncherDialog::rescan_mod_packs(const std::function<void()>& scan) {
    // A failed scan still leaves rows (those found before the fault) to show.
    try {
        scan();
    } catch (...) {
        fill_mod_pack_view();
        throw;
    }
    fill_mod_pack_view();
}

void LauncherDialog::pick_disc_folder() {
    const QString folder = shell_.pick_folder(this);
    // An empty result means the picker was cancelled, and the field keeps its text.
    if (!folder.isEmpty()) control_as<QLineEdit>(101)->setText(folder);
}

void LauncherDialog::open_mods_folder() {
    // The game takes the loose files from "afs" in any case; an existing one
    // is kept rather than a second made beside it.
    const fs::path loose_files = platform::find_name_ignoring_case(mods_folder_, "afs");
    std::error_code ec;
    // Also creates the mods folder itself when it is missing; an existing folder is no error.
    fs::create_directories(loose_files, ec);
    if (ec) throw fs::filesystem_error("create_directories", loose_files, ec);
    if (!shell_.open_url(QUrl::fromLocalFile(qt_path(mods_folder_)))) {
        throw std::runtime_error("Cannot open the mods folder");
    }
}

// Save writes the settings only; Launch game writes them, starts the game and closes; Run test
// starts the game with test arguments and writes nothing.
void LauncherDialog::save_and_start(Start start) {
    const fs::path folder = disc_folder_from_text(utf8(control_as<QLineEdit>(101)->text()));
    // The disc folder must exist in its required form only when the game is to be started; Save
    // stores whatever text the field holds.
    if (start != Start::save) require_disc_folder(folder);
    std::vector<std::string> dev_arguments;
    if (start == Start::run_test) {
        const auto selection = [this](int id) {
            const int index = control_as<QComboBox>(id)->currentIndex();
            return index < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(index));
        };
        // Each list with no current entry is passed as no selection.
        dev_arguments =
            dev_test_arguments(test_mode(), dev_tab_.targets, selection(502), selection(503), selection(504));
    } else {
        const DialogChoices choices{
            .folder_text = utf8(control_as<QLineEdit>(101)->text()),
            .resolution = static_cast<std::size_t>(control_as<QComboBox>(201)->currentIndex()),
            .window_mode = static_cast<std::size_t>(control_as<QComboBox>(204)->currentIndex()),
            .msaa = static_cast<std::size_t>(control_as<QComboBox>(202)->currentIndex()),
            .filtering = static_cast<std::size_t>(control_as<QComboBox>(203)->currentIndex()),
            .loose_files = control_as<QCheckBox>(403)->isChecked(),
        };
        // Ticked packs are read in row order, so their order in the list becomes their priority
        // order in the saved settings.
        settings_ = settings_from_choices(settings_, choices, collect_enabled_packs(packs_));
        save_launcher_settings(settings_path_, settings_);
        control_as<QLabel>(107)->setText("Settings saved");
        // After a failed game start the label still reads "Settings saved", because saving
        // happened first.
        if (start == Start::save) return;
    }
    start_game(game_start(launcher_folder_, folder, dev_arguments));
    // Only a normal launch closes the launcher; after a test run it stays open.
    if (start == Start::launch_game) done(0);
}

void LauncherDialog::start_game(const ProgramStart& start) {
    QStringList arguments;
    for (const std::string& argument : start.arguments) arguments << qt_text(argument);
    // Any start failure becomes a `std::system_error` with a guessed cause.
    if (!QProcess::startDetached(qt_path(start.program), arguments)) raise_cannot_start(start.program);
}

// Built anew on each call; the lambdas capture `this`, so running processes stay in `processes_`
// from call to call.
UpdateSystem LauncherDialog::update_system() {
    return {
        .launcher_folder = launcher_folder_,
        .deadline = shell_.check_deadline,
        .release_page = shell_.release_page,
        .start = [this](const fs::path& program, const std::vector<std::string>& arguments,
                        const fs::path& folder) -> std::optional<int> {
            // Each process is owned by a `unique_ptr`; when it fails to start, that pointer goes
            // out of scope and the process object is destroyed.
            auto process = std::make_unique<QProcess>();
            QStringList list;
            for (const std::string& argument : arguments) list << qt_text(argument);
            process->setProgram(qt_path(program));
            process->setArguments(list);
            process->setWorkingDirectory(qt_path(folder));
            process->setProcessChannelMode(QProcess::SeparateChannels);
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start(QIODevice::ReadOnly);
            if (!process->waitForStarted()) return std::nullopt;
            // Ids come from a counter that only grows, so an id is not handed out twice during the
            // dialog's life.
            const int id = next_process_++;
            processes_[id] = std::move(process);
            return id;
        },
        .poll = [this](int id) -> std::optional<ProcessEnd> {
            QProcess& process = *processes_.at(id);
            // While the process runs there is no result yet, and the caller keeps polling.
            if (process.state() != QProcess::NotRunning) return std::nullopt;
            // The answer is one short line; nothing past it is looked at.
            const QByteArray output = process.readAllStandardOutput().left(64);
            // A crash reports `exited` false, and the exit code is then not meaningful.
            return ProcessEnd{.exited = process.exitStatus() == QProcess::NormalExit,
                              .exit_code = process.exitCode(),
                              .output = output.toStdString()};
        },
        .release =
            [this](int id) {
                // A QProcess cannot leave its child running on its own, so a
                // check that is given up on is ended.
                const auto found = processes_.find(id);
                // An unknown id is ignored, so releasing twice does nothing.
                if (found == processes_.end()) return;
                QProcess& process = *found->second;
                if (process.state() != QProcess::NotRunning) {
                    process.kill();
                    // Waits up to one second for the killed process before its `QProcess` is
                    // destroyed.
                    process.waitForFinished(1000);
                }
                processes_.erase(found);
            },
        .start_detached =
            [](const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder) {
                QStringList list;
                for (const std::string& argument : arguments) list << qt_text(argument);
                // A detached process is not tracked, so it keeps running after the launcher
                // closes.
                return QProcess::startDetached(qt_path(program), list, qt_path(folder));
            },
        .open_url = [this](std::string_view url) { shell_.open_url(QUrl(qt_text(url))); },
    };
}

void LauncherDialog::apply_update_row() {
    control_as<QLabel>(109)->setText(qt_text(update_.status));
    auto* button = control_as<QPushButton>(108);
    button->setText(qt_text(update_.button_text));
    button->setEnabled(update_.button_enabled);
    // The timer runs only while a check is in progress, so polling stops as soon as the check
    // ends.
    if (update_.checking()) {
        update_timer_.start();
    } else {
        update_timer_.stop();
    }
}

void LauncherDialog::poll_update() {
    // Polls the check's process once per timer tick and then shows the new status, button text and
    // timer state.
    poll_update_check(update_, update_system());
    apply_update_row();
}

void LauncherDialog::update_button() {
    const auto ask = [this] {
        QMessageBox box(QMessageBox::Question, qt_text(update_question_title), qt_text(update_question_text),
                        QMessageBox::Yes | QMessageBox::No, this);
        // No is the default answer, so pressing Enter does not start an update.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    const UpdateButtonResult result = on_update_button(update_, update_system(), ask);
    apply_update_row();
    // When the button's action requires it, the launcher closes through `done`, which also ends
    // the update check.
    if (result == UpdateButtonResult::close_dialog) done(0);
}

void LauncherDialog::stop_update_check() {
    update_timer_.stop();
    if (update_.process) {
        update_system().release(*update_.process);
        // The process id is dropped after release, so a later call, such as the destructor after
        // `done`, does not release it again.
        update_.process.reset();
    }
}

int run_launcher(int argc, char** argv) {
    QApplication application(argc, argv);
    LauncherDialog dialog(desktop_shell());
    // The dialog runs only when initialisation succeeded; after a failure the error has been shown
    // and the program ends.
    if (dialog.init_launcher_dialog()) dialog.exec();
    // The exit code is 0 whether the dialog ran or initialisation failed.
    return 0;
}

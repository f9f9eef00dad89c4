#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "launcher/controls.hpp"
#include "launcher/dev_tests.hpp"
#include "launcher/launch.hpp"
#include "launcher/mod_packs.hpp"
#include "launcher/update_check.hpp"
#include "settings/launcher_settings.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QUrl;

// What the dialog asks of the desktop, swapped by tests so that they use
// temporary folders and open no picker or browser.
struct LauncherShell {
    std::function<std::filesystem::path()> settings_path;
    std::function<std::filesystem::path()> launcher_directory;
    std::chrono::milliseconds check_deadline = update_check_deadline;
    // A chosen folder, or empty text when the player cancelled.
    std::function<QString(QWidget* owner)> pick_folder;
    std::function<bool(const QUrl&)> open_url;
    std::string release_page{configured_release_page()};
};

// The desktop's own: the per-user settings file, the program's folder ("Cannot
// locate the launcher" when Qt has none), the system's folder picker and
// browser.
LauncherShell desktop_shell();

// Paints the banner into `area`: the title over a dark band with the icon.
void draw_banner(QPainter& painter, const QRect& area, const QFont& dialog_font, const QImage& icon);

// The settings dialog. Controls carry their numeric id as object name.
class LauncherDialog : public QDialog {
  public:
    explicit LauncherDialog(LauncherShell shell, QWidget* parent = nullptr);
    ~LauncherDialog() override;

    // Fills the controls from the settings file and starts the update check.
    // A failure is shown to the player; the dialog must then not be run.
    bool init_launcher_dialog();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    enum class Start { save, launch_game, run_test };

    void build_controls();
    QWidget* control(int id) const;
    template <typename Widget>
    Widget* control_as(int id) const;
    void place(QWidget* widget, int id, int x, int y, int width, int height, bool natural_height = false);
    void handle(const std::function<void()>& action);
    void mark_unsaved();

    void show_tab_page();
    void on_test_mode_changed();
    void apply_dev_tab();
    void refresh_key_column();
    void sync_key_picker();
    void fill_mod_pack_view();
    void rescan_mod_packs(const std::function<void()>& scan);
    void pick_disc_folder();
    void open_mods_folder();
    void save_and_start(Start start);
    void start_game(const ProgramStart& start);
    void apply_update_row();
    void update_button();
    void poll_update();
    void stop_update_check();
    UpdateSystem update_system();
    int test_mode() const;

    LauncherShell shell_;
    std::filesystem::path settings_path_;
    std::filesystem::path launcher_folder_;
    std::filesystem::path mods_folder_;
    LauncherSettings settings_;
    ModPackList packs_;
    bool refilling_packs_ = false;
    std::vector<KeyChoice> key_choices_;
    DevTab dev_tab_;
    UpdateCheck update_;
    QTimer update_timer_;
    std::map<int, std::unique_ptr<QProcess>> processes_;
    int next_process_ = 1;
    QFont dialog_font_;
    QImage icon_;
    int base_x_ = 0;  // dialog font's average character width and height
    int base_y_ = 0;
};

// The program: the dialog on the desktop. Exits with 0 however it ended.
int run_launcher(int argc, char** argv);

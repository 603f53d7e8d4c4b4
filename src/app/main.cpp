// Quorv Desktop: logging, .env, the window shell with the command dispatcher, the application
// context from its own 8 MiB thread, then the event loop until the window closes.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/context_thread.hpp"
#include "app/embedded.hpp"
#include "app/env_file.hpp"
#include "app/exit_cleanup.hpp"
#include "app/fatal.hpp"
#include "app/logging.hpp"
#include "app/result_cache.hpp"
#include "app/temp_sweep.hpp"
#include "commands/dispatcher.hpp"
#include "commands/process_image.hpp"
#include "models/ort_environment.hpp"
#include "shell/rules/engine_environment.hpp"
#include "shell/shell.hpp"
#include "shell/shell_app.hpp"
#include "util/huge_pages.hpp"
#include "util/log.hpp"

namespace {

// WebKitWebDriver starts the program with this switch to drive its window.
bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return false;
}

void load_environment_file() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (auto not_loaded = quorv::app::load_dotenv(QUORV_DOTENV_DIR, cwd)) {
    quorv::log_target("quorv_desktop")->debug("{}", *not_loaded);
  }
}

// For the web engine's processes, which start later and inherit the environment.
void prepare_web_engine_environment() {
  const auto current = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  };
  for (const auto& s : quorv::shell::web_engine_environment(current)) {
    ::setenv(s.name.c_str(), s.value.c_str(), /*overwrite=*/1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorv;
  // Before any other thread exists: both change process-wide settings (the environment, the
  // C library's heaps), and the exit cleanup starts a thread of its own.
  limit_heaps();
  switch_off_runtime_telemetry();
  app::install_exit_cleanup();
  app::install_logger(app::log_settings_from_env());
  load_environment_file();
  prepare_web_engine_environment();
  app::empty_result_cache();
  // Temporaries that ended runs left in the default output folder and in every folder
  // recorded as written to; a folder is swept again before this process's first run there.
  std::optional<std::filesystem::path> default_folder;
  if (auto downloads = shell::user_download_dir()) default_folder = *downloads / kOutputFolder;
  app::start_temporaries_sweep(std::move(default_folder));

  shell::Shell shell(
      {.automation = automation_requested(argc, argv), .commands = new_command_state()});
  shell.set_command_handler(&dispatch);
  shell.set_files_offered_handler(&files_offered);

  auto context = app::build_context_on_thread(embedded::asset_table());
  if (!context) app::fatal_exit(context.error());

  auto code = shell.run(std::move(*context));
  if (!code) app::fatal_exit(code.error());
  // No clean-up: tasks still running (a download) must not hold the exit.
  app::quick_exit_with(*code);
}

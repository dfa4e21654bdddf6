// Runs the built game on a generated demo tree with SDL's offscreen driver,
// ends it with SIGINT once its main loop runs and checks that it shut down in
// order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/shader_source.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The build tree: this binary lives in <build>/tests.
fs::path BuildDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& cwd,
            const std::vector<std::string>& extraEnv, const fs::path& stderrFile = {}) {
  // The extra variables replace the test's own of the same name.
  auto named = [&](const std::string& entry) {
    for (const auto& e : extraEnv)
      if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!named(*e)) env.emplace_back(*e);
  for (const auto& e : extraEnv) env.push_back(e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (!stderrFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Writes the demo game tree and its data folder with the generator.
bool GenerateDemoTree(const fs::path& game, const fs::path& data) {
  const pid_t gen = Spawn({(BuildDir() / "demodata").string(), game.string(), data.string()}, {}, {});
  return gen > 0 && WaitExit(gen) == 0;
}

std::string ReadAll(const fs::path& file) {
  std::string bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The time a process has run (user and system), in seconds; -1 when it
// cannot be read.
double ProcessRanSeconds(pid_t pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the name, which ends at the last ')': utime and stime
  // are the 12th and 13th of them.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i == 12) utime = std::stoull(field);
    if (i == 13) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Waits (on file events) until `file` holds `text` or the process ended.
// A game that never gets there is given up on once it has run
// `cpuSeconds` of its own time (a busy machine that keeps it waiting for a
// processor adds none), or, without a process to watch or when it is
// blocked, after minutes of waiting, beyond any start on any machine.
bool WaitForText(const fs::path& folder, const fs::path& file, const std::string& text, pid_t pid,
                 double cpuSeconds = 60.0) {
  constexpr auto kHung = std::chrono::minutes(5);
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  fs::create_directories(folder);
  inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
  const auto start = std::chrono::steady_clock::now();
  bool found = false;
  while (!found) {
    std::string bytes = ReadAll(file);
    if (bytes.find(text) != std::string::npos) {
      found = true;
      break;
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) break;  // ended by itself
    if (pid > 0 && ProcessRanSeconds(pid) >= cpuSeconds) break;
    if (std::chrono::steady_clock::now() - start >= kHung) break;
    pollfd p{fd, POLLIN, 0};
    // Wake on a file event; the 100 ms bound only re-checks the process.
    poll(&p, 1, 100);
    char drain[4096];
    while (read(fd, drain, sizeof drain) > 0) {
    }
  }
  close(fd);
  return found;
}

TEST(EmberchaseProcess, StartsAndShutsDownOnSigint) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  fs::path demodata = build / "demodata";
  ASSERT_TRUE(fs::exists(game)) << game;
  ASSERT_TRUE(fs::exists(demodata)) << demodata;

  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "data"));

  fs::path dataFolder = root / "data" / "Quellwerk" / "EmberChase";
  fs::path log = dataFolder / "emberchase.log";
  pid_t pid = Spawn({game.string()}, root / "game",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=offscreen",
                     "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  bool up = WaitForText(dataFolder, log, "FE_Interface::Run: main loop", pid);
  if (!up) {
    kill(pid, SIGKILL);
    WaitExit(pid);
    FAIL() << "the game did not reach its main loop; log:\n" << ReadAll(log);
  }
  // A second start hands over to the running game and says so.
  pid_t second = Spawn({game.string()}, root / "game",
                       {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=offscreen",
                        "SDL_AUDIODRIVER=dummy"},
                       root / "second.txt");
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_NE(ReadAll(root / "second.txt").find("already running: handed over to the running instance"),
            std::string::npos)
      << ReadAll(root / "second.txt");
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitExit(pid), 0);

  std::string lines = ReadAll(log);
  for (const char* want : {"PlayerName: ", "PlateName: ", "Total memory: ", "FE_Interface: language",
                           "Global.opt\" written", "RunGame: start-up done", "FE_StartMenu: opened",
                           "FE_Interface::Run: quit", "RunGame: shut down", "WinMain: end"})
    EXPECT_NE(lines.find(want), std::string::npos) << want << "\n" << lines;
  EXPECT_LT(lines.find("RunGame: start-up done"), lines.find("RunGame: shut down"));
  EXPECT_TRUE(fs::exists(dataFolder / "SavedGame" / "Global.opt"));
  EXPECT_FALSE(fs::exists(dataFolder / "emberchase.raise") && !fs::is_fifo(dataFolder / "emberchase.raise"));
  // Headless because it was asked to be: nothing to say about it.
  EXPECT_EQ(ReadAll(root / "stderr.txt").find("no window can be opened"), std::string::npos)
      << ReadAll(root / "stderr.txt");
}

// Started with a display that cannot be opened (a stale DISPLAY), SDL falls
// back to its offscreen driver: the game says it runs headless and why, and
// still ends in order on SIGINT.
TEST(EmberchaseProcess, WithoutAReachableDisplayTheGameSaysItRunsHeadless) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "data"));
  fs::path dataFolder = root / "data" / "Quellwerk" / "EmberChase";
  pid_t pid = Spawn({game.string()}, root / "game",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=", "DISPLAY=:1999",
                     "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  const bool up =
      WaitForText(dataFolder, dataFolder / "emberchase.log", "FE_Interface::Run: main loop", pid);
  kill(pid, up ? SIGINT : SIGKILL);
  EXPECT_EQ(WaitExit(pid), up ? 0 : 1000 + SIGKILL);
  ASSERT_TRUE(up) << ReadAll(dataFolder / "emberchase.log");
  const std::string err = ReadAll(root / "stderr.txt");
  EXPECT_NE(
      err.find("Ember Chase: no window can be opened: the display \":1999\" (DISPLAY) cannot be opened. "
               "The game runs headless on SDL's \"offscreen\" video driver and shows nothing"),
      std::string::npos)
      << err;
}

// A renderer that cannot start (a shader folder whose shared prelude does
// not compile) ends the game with a message naming the shader and status 1.
TEST(EmberchaseProcess, ABrokenShaderEndsTheGameWithAMessage) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "data"));

  fs::copy(platform::gfx::ShaderDirectory(), root / "shaders", fs::copy_options::recursive);
  FILE* prelude = std::fopen((root / "shaders" / "ec_prelude.glsl").c_str(), "ab");
  ASSERT_NE(prelude, nullptr);
  std::fputs("\nthis is no shader code;\n", prelude);
  std::fclose(prelude);

  pid_t pid = Spawn({game.string()}, root / "game",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(),
                     "EMBERCHASE_SHADER_DIR=" + (root / "shaders").string(), "SDL_VIDEODRIVER=offscreen",
                     "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 1);
  const std::string err = ReadAll(root / "stderr.txt");
  EXPECT_NE(err.find("Error: Could not start the renderer: the shader \""), std::string::npos) << err;
  const std::string lines = ReadAll(root / "data" / "Quellwerk" / "EmberChase" / "emberchase.log");
  EXPECT_NE(lines.find("could not be made"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("RunGame: start-up done"), std::string::npos) << lines;
}

// Started in a folder that holds no game tree (its settings in order), the
// game says on stderr what is missing and ends with status 1, no window.
TEST(EmberchaseProcess, OutsideAGameTreeTheGameSaysWhatIsMissingAndFails) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "tree", root / "data"));
  fs::create_directories(root / "elsewhere");
  pid_t pid = Spawn({game.string()}, root / "elsewhere",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=offscreen",
                     "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 1);
  const std::string err = ReadAll(root / "stderr.txt");
  EXPECT_NE(err.find("Could not find the game data: \"FrontEnd2/FrontEnd.ds\" is missing in \""),
            std::string::npos)
      << err;
  EXPECT_NE(
      err.find("Start Ember Chase in the folder it is installed in (for the demo: build/demo/game, which "
               "scripts/demo makes)."),
      std::string::npos)
      << err;
}

// A newcomer's first start: no settings yet. The game starts the
// configuration utility beside it and ends without a window; the utility
// writes "Config.ini" for this adapter; the second start runs.
TEST(EmberchaseProcess, FirstStartRunsTheConfigurationUtility) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  fs::path setup = build / "EC_Setup";
  ASSERT_TRUE(fs::exists(setup)) << setup;

  testsupport::TempDir root;
  // The game tree, without the settings the generator would put beside it.
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "spare"));
  fs::copy_file(setup, root / "game" / "EC_Setup");
  fs::path dataFolder = root / "data" / "Quellwerk" / "EmberChase";
  std::vector<std::string> env = {"EMBERCHASE_DATA_HOME=" + (root / "data").string(),
                                  "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

  pid_t first = Spawn({game.string()}, root / "game", env, root / "stderr.txt");
  ASSERT_GT(first, 0);
  EXPECT_EQ(WaitExit(first), 0);
  // The utility runs on by itself; its last key marks a complete file.
  pid_t none = -1;
  ASSERT_TRUE(WaitForText(dataFolder, dataFolder / "Config.ini", "CamDown", none))
      << ReadAll(dataFolder / "Config.ini");
  EXPECT_NE(ReadAll(dataFolder / "Config.ini").find("DeviceID=0x"), std::string::npos);
  // The game says once why it ends, and that it does.
  const std::string err = ReadAll(root / "stderr.txt");
  EXPECT_EQ(
      err.find("Ember Chase: \"" + dataFolder.string() +
               "/Config.ini\" not found: the game starts the configuration utility EC_Setup, which writes "
               "it with the defaults for this graphics adapter, and ends.\n"),
      0u)
      << err;
  EXPECT_EQ(err.find("keeps its default"), std::string::npos) << err;

  // Logging on, so the second start can be watched.
  std::string config = ReadAll(dataFolder / "Config.ini");
  config.replace(config.find("Logging=0"), 9, "Logging=1");
  FILE* f = std::fopen((dataFolder / "Config.ini").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(config.data(), 1, config.size(), f);
  std::fclose(f);

  pid_t second = Spawn({game.string()}, root / "game", env);
  ASSERT_GT(second, 0);
  bool up =
      WaitForText(dataFolder, dataFolder / "emberchase.log", "FE_Interface::Run: main loop", second);
  kill(second, up ? SIGTERM : SIGKILL);
  EXPECT_EQ(WaitExit(second), up ? 0 : 1000 + SIGKILL);
  EXPECT_TRUE(up) << ReadAll(dataFolder / "emberchase.log");
}

// The configuration utility where no data folder can be made (its variable
// names a folder below a file): it writes the settings into the current
// folder, which stands in for the data folder, and says why; where it cannot
// write there either it says that, with the same reason, and fails.
TEST(EmberchaseProcess, TheConfigurationUtilitySaysWhyItWritesWhereItDoes) {
  fs::path setup = BuildDir() / "EC_Setup";
  testsupport::TempDir root;
  testsupport::TempDir here;
  root.Write("file", "x");
  const std::string below = (root / "file" / "below").string();
  const std::string problem = "no data folder could be made: \"" + below +
                              "\" cannot be made (Not a directory); EMBERCHASE_DATA_HOME names it. The "
                              "settings, profiles and screenshots go to the current folder \"" +
                              here.str() + "\" instead";
  const std::vector<std::string> env = {"EMBERCHASE_DATA_HOME=" + below, "SDL_VIDEODRIVER=offscreen",
                                        "SDL_AUDIODRIVER=dummy"};
  pid_t pid = Spawn({setup.string()}, here.path(), env, root / "stderr.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 0);
  std::string err = ReadAll(root / "stderr.txt");
  EXPECT_NE(err.find("EC_Setup: " + problem + ". Set EMBERCHASE_DATA_HOME to a folder you may write to"),
            std::string::npos)
      << err;
  EXPECT_NE(here.Read("Config.ini").find("DeviceID=0x"), std::string::npos);

  // A folder in the file's place: nothing can be written.
  fs::remove(here / "Config.ini");
  fs::create_directory(here / "Config.ini");
  pid = Spawn({setup.string()}, here.path(), env, root / "stderr.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 1);
  err = ReadAll(root / "stderr.txt");
  EXPECT_NE(err.find("EC_Setup: cannot write \"" + here.str() + "/Config.ini\": " + problem),
            std::string::npos)
      << err;
}

// Runs asked of the command line that cannot do what they were asked say why
// and fail: a race that is refused ends the headless game with status 1 and
// the reason (it never claims the race is ready), and an argument the game
// does not know is named. The temporary file of a save whose process was
// killed goes at the start.
TEST(EmberchaseProcess, ARefusedRaceEndsTheHeadlessGameWithTheReason) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "data"));
  fs::path dataFolder = root / "data" / "Quellwerk" / "EmberChase";
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(WaitExit(gone), 0);
  const fs::path stale = dataFolder / "SavedGame" / ("Global.opt.~tmp" + std::to_string(gone) + "_3");
  fs::create_directories(stale.parent_path());
  FILE* half = std::fopen(stale.c_str(), "wb");
  ASSERT_NE(half, nullptr);
  std::fclose(half);

  pid_t pid = Spawn({game.string(), "--race=Nowhere", "--bogus"}, root / "game",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=offscreen",
                     "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 1);
  const std::string err = ReadAll(root / "stderr.txt");
  EXPECT_NE(err.find("the argument \"--bogus\" is not known and is ignored"), std::string::npos) << err;
  EXPECT_NE(
      err.find("emberchase: the race \"Nowhere\" could not be loaded: the level \"Nowhere\" did not load: "
               "the start view file \"Scenarios/Nowhere/V1/Nowhere.lvl\" cannot be opened: the folder "
               "\"Nowhere\" is missing in \"" +
               fs::canonical(root / "game" / "Scenarios").string() + "\"\n"),
      std::string::npos)
      << err;
  const std::string lines = ReadAll(dataFolder / "emberchase.log");
  EXPECT_NE(lines.find("FE_Loading1: the race could not be loaded"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("the race is ready"), std::string::npos) << lines;
  EXPECT_NE(lines.find("WinMain: end"), std::string::npos) << lines;
  EXPECT_NE(lines.find("WinMain: 1 temporary file(s) of interrupted saves removed"), std::string::npos)
      << lines;
  EXPECT_FALSE(fs::exists(stale));
}

// A game tree without its "Scenarios" folder, started with --race: the game
// says which file of the race it could not open, which folder of its path
// is missing and where it looked, on stderr and in its log, and ends with
// status 1.
TEST(EmberchaseProcess, ARaceInATreeWithoutItsScenariosSaysWhatIsMissingWhere) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "data"));
  fs::remove_all(root / "game" / "Scenarios");
  fs::path dataFolder = root / "data" / "Quellwerk" / "EmberChase";
  pid_t pid = Spawn({game.string(), "--race"}, root / "game",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=offscreen",
                     "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 1);
  const std::string why =
      "the race \"Demo\" could not be loaded: the level \"Demo\" did not load: the start view file "
      "\"Scenarios/Demo/V1/Demo.lvl\" cannot be opened: the folder \"Scenarios\" is missing in \"" +
      fs::canonical(root / "game").string() + "\"\n";
  const std::string err = ReadAll(root / "stderr.txt");
  EXPECT_NE(err.find("emberchase: " + why), std::string::npos) << err;
  const std::string lines = ReadAll(dataFolder / "emberchase.log");
  EXPECT_NE(lines.find("RunGame: " + why), std::string::npos) << lines;
  EXPECT_NE(lines.find("WinMain: end"), std::string::npos) << lines;
}

// A menu walk that ends before its last step (here: the game is told to
// close) fails the run.
TEST(EmberchaseProcess, AMenuWalkThatEndsEarlyFails) {
  fs::path build = BuildDir();
  fs::path game = build / "src" / "emberchase";
  testsupport::TempDir root;
  ASSERT_TRUE(GenerateDemoTree(root / "game", root / "data"));
  fs::path dataFolder = root / "data" / "Quellwerk" / "EmberChase";
  pid_t pid = Spawn({game.string(), "--menu-demo"}, root / "game",
                    {"EMBERCHASE_DATA_HOME=" + (root / "data").string(), "SDL_VIDEODRIVER=offscreen",
                     "SDL_AUDIODRIVER=dummy"},
                    root / "stderr.txt");
  ASSERT_GT(pid, 0);
  const bool up =
      WaitForText(dataFolder, dataFolder / "emberchase.log", "FE_Interface::Run: main loop", pid);
  kill(pid, up ? SIGINT : SIGKILL);
  EXPECT_EQ(WaitExit(pid), up ? 1 : 1000 + SIGKILL);
  EXPECT_NE(ReadAll(root / "stderr.txt").find("the menu walk ended before it was complete"),
            std::string::npos)
      << ReadAll(root / "stderr.txt");
}

}  // namespace

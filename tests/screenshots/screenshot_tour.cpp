// The screenshot tour: runs tests/screenshots/tour.txt against the real game in
// a window (SDL's off-screen driver where there is no display) and checks that
// every screenshot shows what a player would see there: not a blank frame, the
// team colours where the scene puts them, text drawn on the panels, and no
// layout problem the game reports (buttons over each other or the banner,
// labels too long for their boxes). Exits 77 (the test's skip code) where no
// window can be opened at all.
//
//   screenshot_tour --tanqueta EXE --tour tour.txt --out DIR [--width W --height H]
//                   [--shapes WxH,WxH...] [--langs en,es] [--no-check]
//   screenshot_tour --no-run --out DIR
//
// A pass plays the tour at one window size in one language; its runs share one
// fresh data directory. The main pass (the window --width and --height give,
// 960x540 by default, in English) plays every run into DIR, and its
// screenshots are checked for what they show; every other pass (each shape of
// --shapes in each language of --langs) plays the "run-every" runs into
// DIR/WxH_LANG. --no-check only takes the screenshots (the README's are taken
// so); --no-run only checks the main pass already in DIR.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

constexpr int kSkip = 77;

// --- the tour's runs ----------------------------------------------------------

struct Run {
  std::vector<std::string> args;  // extra command-line arguments
  std::string body;               // the script
  bool every = false;             // taken at every shape and in every language
};

std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool has_commands(const std::string& body) {
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] != '#') return true;
  }
  return false;
}

// "#! run ARGS" starts a run, as in the scenario scripts; commands before the
// first one make a run without extra arguments, comments alone make none.
std::vector<Run> parse_tour(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return {};
  }
  std::vector<Run> runs(1);
  bool started = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#! run", 0) == 0) {
      if (started || has_commands(runs.back().body)) runs.emplace_back();
      const bool every = line.rfind("#! run-every", 0) == 0;
      runs.back().args = split_words(line.substr(every ? 12 : 6));
      runs.back().every = every;
      started = true;
    } else {
      runs.back().body += line + "\n";
    }
  }
  return runs;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the game in `dir` with its output in out_file and err_file; the exit status, or -1.
int run_game(const std::string& exe, const std::vector<std::string>& args, const fs::path& dir,
             const fs::path& out_file, const fs::path& err_file) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- what a screenshot must show --------------------------------------------

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // RGBA
  const unsigned char* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

bool load_png(const fs::path& p, Image& img) {
  int n = 0;
  unsigned char* data = stbi_load(p.c_str(), &img.w, &img.h, &n, 4);
  if (!data) return false;
  img.px.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
  stbi_image_free(data);
  return true;
}

double luma(const unsigned char* p) {
  return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
}

double saturation(int r, int g, int b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return hi == 0 ? 0.0 : static_cast<double>(hi - lo) / hi;
}

// Pixel classes. The team colours are strong and saturated however they are lit,
// which the pale sky, the grass and the grey walls are not.
enum class Kind { kBlue, kRed, kRedTint, kYellow, kWhite, kOrange, kGreen, kEdges };

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::kBlue:
      return "blue";
    case Kind::kRed:
      return "red";
    case Kind::kRedTint:
      return "red-tinted";
    case Kind::kYellow:
      return "yellow";
    case Kind::kWhite:
      return "white";
    case Kind::kOrange:
      return "orange";
    case Kind::kGreen:
      return "green";
    case Kind::kEdges:
      return "edge";
  }
  return "?";
}

bool is_kind(Kind k, const unsigned char* p) {
  const int r = p[0], g = p[1], b = p[2];
  const double s = saturation(r, g, b);
  switch (k) {
    case Kind::kBlue:
      return b >= 120 && s >= 0.55 && b > r + 60 && b > g + 30;
    case Kind::kRed:
      return r >= 120 && s >= 0.55 && r > g + 70 && r > b + 70;
    // The route arrow: see-through red over the grey road.
    case Kind::kRedTint:
      return r > g + 40 && r > b + 40;
    case Kind::kYellow:
      return r >= 190 && g >= 140 && b <= 120 && r - b > 100;
    case Kind::kWhite:
      return r >= 225 && g >= 225 && b >= 225;
    case Kind::kOrange:
      return r >= 200 && g >= 90 && g <= 185 && b <= 90;
    case Kind::kGreen:
      return g >= 120 && g > r + 80 && g > b + 40;
    case Kind::kEdges:
      return false;
  }
  return false;
}

// A box in fractions of the frame (the UI scales with the window, so the same
// box serves every size of one aspect).
struct Box {
  double x0, y0, x1, y1;
};

struct Need {
  const char* what;
  Kind kind;
  Box box;
  double min_fraction;  // of the box's pixels
};

struct Shot {
  const char* file;
  std::vector<Need> needs;
};

// Where the tour's scenes put things; the fractions leave room for the
// rasteriser and for small changes of layout.
const std::vector<Shot>& shots() {
  static const std::vector<Shot> kShots = {
      {"home.png",
       {{"the title", Kind::kYellow, {0.30, 0.03, 0.70, 0.14}, 0.10},
        {"the subtitle", Kind::kWhite, {0.28, 0.14, 0.72, 0.25}, 0.06},
        {"the title's letters", Kind::kEdges, {0.25, 0.02, 0.75, 0.25}, 0.04},
        {"the shop and settings buttons", Kind::kBlue, {0.15, 0.76, 0.85, 0.89}, 0.15},
        {"the play button", Kind::kGreen, {0.40, 0.73, 0.60, 0.88}, 0.50}}},
      {"garage.png",
       {{"the screen's title", Kind::kWhite, {0.36, 0.02, 0.64, 0.11}, 0.06},
        {"the tank's name and figures", Kind::kEdges, {0.02, 0.15, 0.29, 0.70}, 0.03},
        {"the blue tank on its stand", Kind::kBlue, {0.38, 0.42, 0.68, 0.65}, 0.20},
        {"the play button", Kind::kGreen, {0.73, 0.78, 0.92, 0.92}, 0.50}}},
      {"levels.png",
       {{"the screen's title", Kind::kWhite, {0.36, 0.01, 0.64, 0.10}, 0.06},
        {"level 1's button", Kind::kOrange, {0.13, 0.12, 0.24, 0.32}, 0.40},
        {"the buttons' faces", Kind::kEdges, {0.10, 0.10, 0.90, 0.90}, 0.010}}},
      // The briefing's banner below: the panel sits in the middle of the room above it.
      {"briefing.png",
       {{"the briefing's text", Kind::kEdges, {0.33, 0.21, 0.67, 0.53}, 0.03},
        {"the briefing's title", Kind::kWhite, {0.42, 0.21, 0.58, 0.28}, 0.08},
        {"the start button", Kind::kGreen, {0.52, 0.56, 0.61, 0.63}, 0.50},
        {"the blue score's flag", Kind::kBlue, {0.41, 0.02, 0.45, 0.09}, 0.15},
        {"the red score's flag", Kind::kRed, {0.51, 0.02, 0.55, 0.09}, 0.04}}},
      {"match.png",
       {{"the health figure", Kind::kEdges, {0.04, 0.03, 0.12, 0.10}, 0.05},
        {"the clock", Kind::kEdges, {0.78, 0.02, 0.88, 0.09}, 0.06},
        {"the blue score's flag", Kind::kBlue, {0.41, 0.02, 0.45, 0.09}, 0.15},
        {"the red score's flag", Kind::kRed, {0.51, 0.02, 0.55, 0.09}, 0.04},
        {"the player's blue tank", Kind::kBlue, {0.41, 0.57, 0.59, 0.76}, 0.30},
        {"the red tank ahead", Kind::kRed, {0.46, 0.50, 0.55, 0.58}, 0.20},
        {"the route arrow", Kind::kRedTint, {0.47, 0.40, 0.53, 0.50}, 0.06}}},
      {"combat.png",
       {{"the hit cue pointing ahead", Kind::kRed, {0.46, 0.33, 0.54, 0.40}, 0.10},
        {"the player's blue tank", Kind::kBlue, {0.41, 0.57, 0.59, 0.76}, 0.30},
        {"the burst of the red shot on the player's tank",
         Kind::kWhite,
         {0.44, 0.50, 0.50, 0.57},
         0.04}}},
      {"win.png",
       {{"the panel's title", Kind::kYellow, {0.30, 0.11, 0.70, 0.19}, 0.12},
        // Two or three lit: the rating follows how fast the match was won.
        {"the stars", Kind::kYellow, {0.36, 0.27, 0.64, 0.41}, 0.09},
        {"the coin total", Kind::kEdges, {0.38, 0.44, 0.62, 0.53}, 0.05},
        {"the buttons", Kind::kEdges, {0.30, 0.59, 0.70, 0.73}, 0.015}}},
      {"settings.png", {}},
      {"shop.png", {}},
      {"garage_buy.png", {}},
      {"home_banner.png", {}},
  };
  return kShots;
}

struct Pixels {
  int x0, y0, x1, y1;
};

Pixels to_pixels(const Box& b, const Image& img) {
  return {static_cast<int>(b.x0 * img.w), static_cast<int>(b.y0 * img.h),
          std::max(static_cast<int>(b.x1 * img.w), static_cast<int>(b.x0 * img.w) + 1),
          std::max(static_cast<int>(b.y1 * img.h), static_cast<int>(b.y0 * img.h) + 1)};
}

double measure(const Image& img, Kind kind, const Box& box) {
  const Pixels p = to_pixels(box, img);
  long hits = 0, total = 0;
  for (int y = p.y0; y < p.y1 && y < img.h; ++y) {
    for (int x = p.x0; x < p.x1 && x < img.w; ++x) {
      ++total;
      if (kind == Kind::kEdges) {
        // A stroke of text: a jump in brightness to the next pixel, across or down.
        const double l = luma(img.at(x, y));
        const bool across = x + 1 < img.w && std::abs(l - luma(img.at(x + 1, y))) > 0.25;
        const bool down = y + 1 < img.h && std::abs(l - luma(img.at(x, y + 1))) > 0.25;
        hits += across || down;
      } else {
        hits += is_kind(kind, img.at(x, y));
      }
    }
  }
  return total ? static_cast<double>(hits) / total : 0.0;
}

// A frame with something in it: brightness that varies, more than a few colours.
bool check_not_blank(const Image& img, std::string& detail) {
  double sum = 0, sum2 = 0;
  std::vector<bool> seen(1 << 15);
  int colours = 0;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const unsigned char* p = img.at(x, y);
      const double l = luma(p);
      sum += l;
      sum2 += l * l;
      const int key = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
      if (!seen[key]) {
        seen[key] = true;
        ++colours;
      }
    }
  }
  const double n = static_cast<double>(img.w) * img.h;
  const double spread = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
  char buf[128];
  std::snprintf(buf, sizeof buf, "brightness spread %.3f (need 0.05), %d colours (need 200)",
                spread, colours);
  detail = buf;
  return spread >= 0.05 && colours >= 200;
}

int check_shots(const fs::path& dir) {
  int failures = 0;
  for (const Shot& shot : shots()) {
    Image img;
    if (!load_png(dir / shot.file, img)) {
      std::printf("FAIL %s: no PNG screenshot\n", shot.file);
      ++failures;
      continue;
    }
    std::string detail;
    const bool full = check_not_blank(img, detail);
    std::printf("%s %s (%dx%d): %s\n", full ? "ok  " : "FAIL", shot.file, img.w, img.h,
                detail.c_str());
    failures += !full;
    for (const Need& need : shot.needs) {
      const double f = measure(img, need.kind, need.box);
      const bool ok = f >= need.min_fraction;
      std::printf("%s %s: %s, %s pixels %.1f%% of its box (need %.1f%%)\n", ok ? "ok  " : "FAIL",
                  shot.file, need.what, kind_name(need.kind), 100.0 * f, 100.0 * need.min_fraction);
      failures += !ok;
    }
  }
  return failures;
}

// Every "layout: ..." line the runs of a pass printed is a failure; a pass
// whose runs printed no layout line at all checked nothing.
int check_layout(const fs::path& dir, const std::string& pass) {
  int failures = 0, checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".out") continue;
    std::istringstream in(read_file(entry.path()));
    for (std::string line; std::getline(in, line);) {
      if (line == "layout ok") ++checked;
      if (line.rfind("layout: ", 0) != 0) continue;
      ++checked;
      ++failures;
      std::printf("FAIL %s %s: %s\n", pass.c_str(), entry.path().stem().c_str(),
                  line.c_str() + 8);
    }
  }
  if (checked == 0) {
    std::printf("FAIL %s: no layout was checked\n", pass.c_str());
    return 1;
  }
  std::printf("%s %s: %d screens laid out\n", failures ? "FAIL" : "ok  ", pass.c_str(), checked);
  return failures;
}

// Every screenshot of a pass shows something.
int check_not_blank_all(const fs::path& dir, const std::string& pass) {
  int failures = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    Image img;
    std::string detail;
    const bool ok = load_png(entry.path(), img) && check_not_blank(img, detail);
    if (!ok) std::printf("FAIL %s %s: %s\n", pass.c_str(), entry.path().filename().c_str(),
                         detail.empty() ? "no PNG" : detail.c_str());
    failures += !ok;
  }
  return failures;
}

// Plays the runs of one pass in `dir` (a fresh data directory of its own).
// Returns 0 when every run ended well, kSkip without a window, 1 otherwise.
int play_pass(const std::string& exe, const std::string& tour, const std::vector<Run>& runs,
              bool main_pass, const fs::path& dir, const std::string& width,
              const std::string& height, const std::string& lang) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::remove_all(dir / "data", ec);
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".png" || entry.path().extension() == ".out")
      fs::remove(entry.path(), ec);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!main_pass && !runs[i].every) continue;
    const std::string name = "run" + std::to_string(i);
    {
      std::ofstream script(dir / (name + ".txt"));
      script << runs[i].body;
    }
    std::vector<std::string> args = {"--script", name + ".txt", "--data-dir", "data",
                                     "--width",  width,         "--height",   height,
                                     "--lang",   lang};
    args.insert(args.end(), runs[i].args.begin(), runs[i].args.end());
    const fs::path out_file = dir / (name + ".out"), err_file = dir / (name + ".err");
    const int rc = run_game(exe, args, dir, out_file, err_file);
    const std::string err = read_file(err_file);
    if (rc == 1 && err.find("cannot open the window") != std::string::npos) {
      std::printf("SKIP: no window on this machine (%s)\n",
                  err.substr(0, err.find_last_not_of('\n') + 1).c_str());
      return kSkip;
    }
    if (rc != 0) {
      std::printf("FAIL run %zu of %s at %sx%s in %s exited with %d\n%s%s", i, tour.c_str(),
                  width.c_str(), height.c_str(), lang.c_str(), rc, read_file(out_file).c_str(),
                  err.c_str());
      return 1;
    }
  }
  return 0;
}

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: screenshot_tour --tanqueta EXE --tour FILE --out DIR [--width W "
               "--height H] [--shapes WxH,...] [--langs en,es] [--no-check]\n"
               "       screenshot_tour --no-run --out DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe, tour, out, width = "960", height = "540", shapes, langs = "en";
  bool check = true, run = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& to) {
      if (i + 1 >= argc) return false;
      to = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--tanqueta")
      ok = value(exe);
    else if (a == "--tour")
      ok = value(tour);
    else if (a == "--out")
      ok = value(out);
    else if (a == "--width")
      ok = value(width);
    else if (a == "--height")
      ok = value(height);
    else if (a == "--shapes")
      ok = value(shapes);
    else if (a == "--langs")
      ok = value(langs);
    else if (a == "--no-check")
      check = false;
    else if (a == "--no-run")
      run = false;
    else
      ok = false;
    if (!ok) return usage();
  }
  if (out.empty() || (run && (exe.empty() || tour.empty()))) return usage();
  const fs::path dir = fs::absolute(out);
  if (!run) return check_shots(dir) ? 1 : 0;
  exe = fs::absolute(exe).string();

  std::string error;
  const std::vector<Run> runs = parse_tour(tour, error);
  if (runs.empty()) {
    std::fprintf(stderr, "screenshot_tour: %s\n", error.c_str());
    return 2;
  }
  // No display: SDL's off-screen driver (EGL); no sound card: the dummy driver.
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  struct Pass {
    std::string width, height, lang;
    bool main;
  };
  std::vector<Pass> passes = {{width, height, "en", true}};
  std::vector<std::string> shape_list = split_list(shapes);
  if (shape_list.empty()) shape_list.push_back(width + "x" + height);
  for (const std::string& shape : shape_list) {
    const size_t x = shape.find('x');
    if (x == std::string::npos) return usage();
    for (const std::string& lang : split_list(langs)) {
      const Pass p{shape.substr(0, x), shape.substr(x + 1), lang, false};
      if (p.width == width && p.height == height && lang == "en") continue;  // the main pass
      passes.push_back(p);
    }
  }

  int failures = 0;
  for (const Pass& pass : passes) {
    const std::string name = pass.width + "x" + pass.height + "_" + pass.lang;
    const fs::path pass_dir = pass.main ? dir : dir / name;
    const int rc =
        play_pass(exe, tour, runs, pass.main, pass_dir, pass.width, pass.height, pass.lang);
    if (rc == kSkip) return kSkip;
    if (rc != 0) return 1;
    if (!check) continue;
    if (pass.main) failures += check_shots(dir);
    else failures += check_not_blank_all(pass_dir, name);
    failures += check_layout(pass_dir, name);
  }
  if (failures)
    std::printf("%d check%s failed; the screenshots are in %s\n", failures,
                failures == 1 ? "" : "s", dir.c_str());
  return failures ? 1 : 0;
}

// Draws the interface's own small picture set as simple vector art and writes one PNG per
// name into <output>/gui. Run at build time; the pictures are this project's own.

#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Colour {
    double r, g, b;
};

// An RGBA canvas painted by coverage: each shape is a predicate sampled 4x4 per pixel.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), rgb_(static_cast<std::size_t>(w * h * 3), 0), a_(static_cast<std::size_t>(w * h), 0) {}

    void fill(const std::function<bool(double, double)>& inside, Colour c, double opacity = 1.0) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                if (!hits) continue;
                double cov = hits / 16.0 * opacity;
                std::size_t i = static_cast<std::size_t>(y * w_ + x);
                double da = a_[i] / 255.0;
                double out = cov + da * (1 - cov);
                double src[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k)
                    rgb_[i * 3 + k] = static_cast<unsigned char>(
                        std::lround(out > 0 ? (src[k] * cov + rgb_[i * 3 + k] * da * (1 - cov)) / out : 0));
                a_[i] = static_cast<unsigned char>(std::lround(out * 255));
            }
    }
    void rect(double x0, double y0, double x1, double y1, Colour c, double o = 1) {
        fill([=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, c, o);
    }
    void circle(double cx, double cy, double r, Colour c, double o = 1) {
        fill([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c, o);
    }
    void ring(double cx, double cy, double r, double t, Colour c) {
        fill([=](double x, double y) {
            double d = std::hypot(x - cx, y - cy);
            return d <= r && d >= r - t;
        }, c);
    }
    void line(double x0, double y0, double x1, double y1, double t, Colour c) {
        fill([=](double x, double y) {
            double dx = x1 - x0, dy = y1 - y0;
            double len2 = dx * dx + dy * dy;
            double u = std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
            return std::hypot(x - (x0 + u * dx), y - (y0 + u * dy)) <= t / 2;
        }, c);
    }
    void roundedRect(double x0, double y0, double x1, double y1, double r, Colour c, double o = 1) {
        fill([=](double x, double y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
            double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
            return std::hypot(x - cx, y - cy) <= r;
        }, c, o);
    }
    bool save(const std::filesystem::path& path) const {
        wxImage image(w_, h_);
        std::copy(rgb_.begin(), rgb_.end(), image.GetData());
        image.InitAlpha();
        std::copy(a_.begin(), a_.end(), image.GetAlpha());
        return image.SaveFile(path.string(), wxBITMAP_TYPE_PNG);
    }
    int w() const { return w_; }
    int h() const { return h_; }

private:
    int w_, h_;
    std::vector<unsigned char> rgb_, a_;
};

const Colour kBlack{0, 0, 0}, kWhite{255, 255, 255}, kGrey{128, 128, 128}, kDark{60, 60, 60};

Colour hashColour(const std::string& name) {
    unsigned h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    double hue = (h % 360) / 60.0;
    double x = 1 - std::fabs(std::fmod(hue, 2) - 1);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
    }
    return {60 + r * 150, 60 + g * 150, 60 + b * 150};
}

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool endsWith(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

Colour damageColour(const std::string& name) {
    if (startsWith(name, "em")) return {80, 140, 230};
    if (startsWith(name, "thermal")) return {220, 70, 50};
    if (startsWith(name, "kinetic")) return {160, 160, 160};
    if (startsWith(name, "explosive")) return {235, 160, 40};
    return {150, 100, 200};
}

// A body piece of a tab: pure black, so the tab control recolours it to its own colour.
Canvas tabPiece(bool left) {
    Canvas c(14, 22);
    c.fill([left](double x, double y) {
        double edge = (22 - y) * 13.0 / 22.0;  // slanted outer edge
        return left ? x >= edge : x <= 14 - edge;
    }, kBlack);
    return c;
}

Canvas draw(const std::string& name) {
    if (name == "ctableft") return tabPiece(true);
    if (name == "ctabright") return tabPiece(false);
    if (name == "ctabmiddle") {
        Canvas c(1, 22);
        c.rect(0, 0, 1, 22, kBlack);
        return c;
    }
    if (name == "ctabclose") {
        Canvas c(8, 8);
        c.line(1, 1, 7, 7, 1.6, kDark);
        c.line(7, 1, 1, 7, 1.6, kDark);
        return c;
    }
    if (name == "ctabadd") {
        Canvas c(18, 14);
        c.fill([](double x, double y) { return x >= (14 - y) * 4 / 14.0 && x <= 18 - (14 - y) * 4 / 14.0; }, kGrey);
        c.rect(8, 3, 10, 11, kWhite);
        c.rect(5, 6, 13, 8, kWhite);
        return c;
    }
    if (name == "transparent16x16") return Canvas(16, 16);
    if (name == "altrix" || name == "eve") {
        Canvas c(32, 32);
        c.circle(16, 16, 15, {25, 45, 80});
        c.fill([](double x, double y) { return y > 6 && y < 26 && std::fabs(x - 16) < (y - 6) * 0.55; }, {120, 190, 255});
        c.rect(10, 22, 22, 25, {255, 170, 60});
        return c;
    }
    int size = endsWith(name, "_big") || startsWith(name, "prefs_") || startsWith(name, "settings_") ? 32 : 16;
    Canvas c(size, size);
    double s = size, m = s / 2;
    if (startsWith(name, "color_")) {
        static const std::vector<std::pair<std::string, Colour>> colours = {
            {"red", {220, 40, 40}},    {"green", {40, 180, 60}},   {"blue", {50, 90, 230}},
            {"orange", {240, 140, 20}}, {"magenta", {220, 40, 200}}, {"cyan", {30, 200, 220}},
            {"purple", {130, 50, 190}}, {"yellow", {230, 210, 30}}};
        for (const auto& [word, colour] : colours)
            if (name == "color_" + word) c.roundedRect(2, 2, s - 2, s - 2, 2, colour);
        return c;
    }
    if (startsWith(name, "lightness_")) {
        double v = name == "lightness_dark" ? 60 : name == "lightness_bright" ? 220 : 140;
        c.roundedRect(2, 2, s - 2, s - 2, 2, {v, v, v});
        return c;
    }
    if (startsWith(name, "style_")) {
        Colour ink = endsWith(name, "_white") ? kWhite : kBlack;
        std::vector<std::pair<double, double>> dashes;
        if (name.find("solid") != std::string::npos) dashes = {{1, 15}};
        else if (name.find("dashdot") != std::string::npos) dashes = {{1, 6}, {9, 10}, {12, 15}};
        else if (name.find("dashed") != std::string::npos) dashes = {{1, 6}, {9, 15}};
        else dashes = {{1, 3}, {5, 7}, {9, 11}, {13, 15}};
        for (auto [a, b] : dashes) c.rect(a, 7, b, 9, ink);
        return c;
    }
    if (startsWith(name, "lvl")) {
        int level = name.back() - '0';
        for (int i = 0; i < 5; ++i) c.rect(1 + i * 3, 4, 3 + i * 3, 12, i < level ? Colour{60, 160, 60} : Colour{190, 190, 190});
        return c;
    }
    if (startsWith(name, "state_")) {
        Colour col = name.find("offline") != std::string::npos  ? Colour{140, 140, 140}
                     : name.find("online") != std::string::npos ? Colour{60, 170, 60}
                     : name.find("active") != std::string::npos ? Colour{240, 200, 40}
                                                                : Colour{220, 60, 40};
        c.circle(m, m, m - 2, col);
        c.ring(m, m, m - 1.5, 1.2, kDark);
        return c;
    }
    if (startsWith(name, "slot_")) {
        c.roundedRect(2, 2, s - 2, s - 2, 2, hashColour(name), 0.35);
        c.ring(m, m, m - 3, 1.5, hashColour(name));
        return c;
    }
    if (startsWith(name, "race_")) {
        c.circle(m, m, m - 1, hashColour(name));
        c.circle(m, m, m / 3, kWhite, 0.8);
        return c;
    }
    if (startsWith(name, "em") || startsWith(name, "thermal") || startsWith(name, "kinetic") ||
        startsWith(name, "explosive") || startsWith(name, "mixed")) {
        Colour col = damageColour(name);
        c.fill([=](double x, double y) { return std::fabs(x - m) + std::fabs(y - m) <= m - 1; }, col);
        c.circle(m, m, s / 8, kWhite, 0.9);
        return c;
    }
    if (name == "up-arrow2" || name == "down-arrow2") {
        bool up = name == "up-arrow2";
        c.fill([=](double x, double y) {
            double t = up ? (s - 3 - y) : (y - 3);
            return t >= 0 && std::fabs(x - m) <= (s - 6 - t) / 2;
        }, kDark);
        return c;
    }
    // Everything else: a rounded badge in a colour of its own with a simple mark.
    Colour col = hashColour(name);
    c.roundedRect(1, 1, s - 1, s - 1, s / 5, col);
    c.circle(m, m, s / 4, kWhite, 0.85);
    c.circle(m, m, s / 8, col);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: imagegen <output folder> <name>...\n");
        return 2;
    }
    wxInitializer init;
    wxImage::AddHandler(new wxPNGHandler);
    std::filesystem::path out = std::filesystem::path(argv[1]) / "gui";
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        if (!draw(name).save(out / (name + ".png"))) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

// Writes the interface's own pictures as SVG pictograms, one <name>.svg per name into
// <output>/gui. Run at build time; the art is this project's own. Each picture is drawn on a
// 16 by 16 grid and written at 16 or 32 pixels ("_big", preference pages), so the program
// can render it sharp at any size.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The search is pinned to position 0, so this tests the prefix without scanning the rest of the
// string.
bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
// The length check has to come first: the sizes are unsigned, so for a name shorter than the
// suffix the subtraction would wrap to a huge position and compare() would throw.
bool endsWith(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Formats a coordinate for SVG, rounded to hundredths. The stream's default format drops trailing
// zeros, so 6.2 stays "6.2" and 3.0 becomes "3". It also keeps six significant digits, which is
// enough for two decimals on a 16-unit grid.
std::string num(double v) {
    std::ostringstream out;
    out << std::round(v * 100) / 100;
    return out.str();
}

// ---- shapes on the 16-unit grid

std::string path(const std::string& d, const std::string& fill, const std::string& stroke = "", double width = 0) {
    // Strings given to the shape helpers go into the markup as they are, with no escaping, so pass
    // only plain path data and colours. An empty stroke leaves out the stroke attributes, and the
    // width is then ignored.
    std::string s = "<path d=\"" + d + "\" fill=\"" + fill + "\"";
    if (!stroke.empty())
        s += " stroke=\"" + stroke + "\" stroke-width=\"" + num(width) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    return s + "/>";
}
// The fill has to be "none": SVG fills open paths too, closing them with a straight edge, and an
// arc or a bent line would turn into a solid blob.
std::string line(const std::string& d, const std::string& stroke, double width) { return path(d, "none", stroke, width); }
// Works like path() for fill and stroke, but sets no caps or joins, since a circle's outline has
// no ends or corners.
std::string circle(double cx, double cy, double r, const std::string& fill, const std::string& stroke = "",
                   double width = 0) {
    std::string s = "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" fill=\"" + fill + "\"";
    if (!stroke.empty()) s += " stroke=\"" + stroke + "\" stroke-width=\"" + num(width) + "\"";
    return s + "/>";
}
// Only rx is written. SVG takes a missing ry from rx, so the corners are rounded evenly, and 0
// gives square ones.
std::string rect(double x, double y, double w, double h, const std::string& fill, double r = 0) {
    return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" rx=\"" +
           num(r) + "\" fill=\"" + fill + "\"/>";
}
// A regular star or polygon: `points` tips, alternating radii `outer` and `inner`.
std::string star(double cx, double cy, int points, double outer, double inner, const std::string& fill,
                 double turn = -std::numbers::pi / 2) {
    // Places points * 2 vertices at equal angles around the centre, starting on the outer radius.
    // Five points give ten vertices 36 degrees apart. The default turn of minus a quarter circle
    // puts the first tip at the top, because y grows downwards in SVG. With equal radii the
    // vertices share one circle: six points at 7 and 7 make a twelve-sided polygon.
    std::string d;
    for (int i = 0; i < points * 2; ++i) {
        double r = i % 2 ? inner : outer;
        double a = turn + i * std::numbers::pi / points;
        // The first vertex opens the path with "M" and the later ones draw to it with " L". The "
        // Z" added after the loop joins the last vertex back to the first.
        d += (i ? " L" : "M") + num(cx + r * std::cos(a)) + " " + num(cy + r * std::sin(a));
    }
    return path(d + " Z", fill);
}
// Draws a toothed wheel as one closed outline, with a white disc over the middle. The disc is
// opaque white and not a hole, so it stays white on a coloured background such as the rig slot's
// tile.
std::string gear(double cx, double cy, double r, const std::string& fill) {
    std::string d;
    const int teeth = 8;
    // Four vertices make up each tooth, so the 32 steps are 11.25 degrees apart.
    for (int i = 0; i < teeth * 4; ++i) {
        double a = i * std::numbers::pi / (teeth * 2);
        // Of each four vertices the first two lie on the outer radius and the next two on the
        // root, at 0.72 of it. With r = 7 the outline steps between 7 and 5.04.
        double rr = (i % 4 < 2) ? r : r * 0.72;
        d += (i ? " L" : "M") + num(cx + rr * std::cos(a)) + " " + num(cy + rr * std::sin(a));
    }
    return path(d + " Z", fill) + circle(cx, cy, r * 0.3, "#ffffff");
}

// ---- the pictograms

const std::string kInk = "#3a3f47", kSteel = "#8a9099", kWhite = "#ffffff";
// The keys are also picture names: body() looks a name up here before it tries anything else.
// Other pictures take their colours from this table as well, so a change here reaches the pie and
// the damage pattern too. The map is const, so it is read with at(), which throws for a missing
// key.
const std::map<std::string, std::string> kDamage{
    {"em", "#2f78d8"}, {"thermal", "#d8452f"}, {"kinetic", "#8c939c"}, {"explosive", "#e8951e"}};

std::string turret() {
    return rect(6, 6.2, 9.2, 2.4, "#4c525b", 0.6) + circle(6, 9.5, 3.6, "#6b727c") + rect(1, 10, 10, 4.5, kSteel, 1.2);
}
std::string missile() {
    return path("M2.5 10.5 L10 3 L13.5 2.5 L13 6 L5.5 13.5 Z", "#d4d7dc", kInk, 0.7) +
           path("M10 3 L13.5 2.5 L13 6 Z", "#d23c3c") + path("M2.5 10.5 L1 15 L5.5 13.5 Z", "#f0a020") +
           path("M4 9 L1.5 8 L3.5 6.5 Z", kInk) + path("M7 12 L8 14.5 L9.5 12.5 Z", kInk);
}
// Draws crossed arms, a rotor ring at each corner and a solid centre. Lengths and line widths all
// grow with s. The rings reach 4.3 + 2.2 + 0.6 = 7.1 units times s from the centre along each
// axis, so at s = 1 the drone just fits the grid around its default centre of 8, 8.
std::string drone(double cx = 8, double cy = 8, double s = 1, const std::string& c = "#3d7fc0") {
    std::string out = line("M" + num(cx - 4 * s) + " " + num(cy - 4 * s) + " L" + num(cx + 4 * s) + " " + num(cy + 4 * s) +
                               " M" + num(cx + 4 * s) + " " + num(cy - 4 * s) + " L" + num(cx - 4 * s) + " " +
                               num(cy + 4 * s),
                           c, 1.2 * s);
    // The two loops give the four sign pairs, one for each end of the crossed arms.
    for (int dx : {-1, 1})
        for (int dy : {-1, 1}) out += circle(cx + dx * 4.3 * s, cy + dy * 4.3 * s, 2.2 * s, "none", c, 1.2 * s);
    return out + circle(cx, cy, 2.4 * s, c);
}
std::string fighter(const std::string& c = "#56677a") {
    return path("M8 1 L14.5 13.5 L8 10.8 L1.5 13.5 Z", c) + path("M8 4 L9.6 9 L6.4 9 Z", "#a9d3f5");
}
// The argument is finished markup, placed after the frame because SVG paints in document order.
// Content has to stay between 1 and 15 on both axes to lie inside the frame.
std::string bay(const std::string& inner) { return path("M1 1 H15 V15 H1 Z", "#e4e8ee", "#7b8491", 1) + inner; }
std::string crate(const std::string& c = "#b07a3c") {
    return rect(2, 4, 12, 10, c, 1) + line("M2 4 L14 14 M14 4 L2 14", "#6e4a20", 1.2) + rect(2, 2, 12, 2.5, "#8d5f2c", 0.5);
}
std::string chip() {
    return line("M6 1v3M8 1v3M10 1v3M6 12v3M8 12v3M10 12v3M1 6h3M1 8h3M1 10h3M12 6h3M12 8h3M12 10h3", "#2f5f2f", 1.1) +
           rect(3.5, 3.5, 9, 9, "#356b35", 1) + rect(6, 6, 4, 4, "#a6e0a6", 0.5);
}
std::string bolt() { return path("M9.5 1 L3 9 L7.4 9 L6 15 L13 6.6 L8.6 6.6 Z", "#f4c21c", "#9a7400", 0.6); }
// The arc runs clockwise over the top from 2,12 to 14,12, leaving a gap at the bottom. Those ends
// are 12 units apart, so a radius under 6 could not span them and SVG would enlarge it; 6.3 draws
// slightly more than a half circle.
std::string dial(const std::string& c) {
    return line("M2 12 A6.3 6.3 0 1 1 14 12", c, 2) + line("M8 11.5 L11.4 5.6", kInk, 1.4) + circle(8, 11.5, 1.4, kInk);
}
// The colour is a parameter so that the shield pictures and one of the race emblems can share this
// outline.
std::string shieldShape(const std::string& c) { return path("M8 1 L14 3.2 C14 9 11.6 12.8 8 15 C4.4 12.8 2 9 2 3.2 Z", c); }
std::string armorShape(const std::string& c) {
    return path("M3 1.5 H13 L14.5 4 V12 L13 14.5 H3 L1.5 12 V4 Z", c) + circle(4, 4, 0.9, "#6a3a10") +
           circle(12, 4, 0.9, "#6a3a10") + circle(4, 12, 0.9, "#6a3a10") + circle(12, 12, 0.9, "#6a3a10");
}
std::string hullShape(const std::string& c) { return path("M1.5 3 H14.5 V5.5 H10 V10.5 H14.5 V13 H1.5 V10.5 H6 V5.5 H1.5 Z", c); }
// A mark for the lower right corner: centred on 12,12 with radius 3.6, it ends at 15.6, inside the
// grid. Append it after the base picture, or the base would cover it.
std::string plusBadge() { return circle(12, 12, 3.6, "#2c9a3c") + line("M12 9.9 V14.1 M9.9 12 H14.1", kWhite, 1.3); }
// Takes the same place and size as plusBadge(), so a picture can carry one of the two but not
// both.
std::string cycleBadge() {
    return circle(12, 12, 3.6, "#2b6cb0") + line("M10.2 12.6 A1.9 1.9 0 1 0 12 10.1", kWhite, 1.1) +
           path("M11.2 9.1 L13 10.1 L11.4 11.3 Z", kWhite);
}
// The kind has to be a key of kDamage, since at() throws for any other. Each key has one white
// glyph below, painted over the coloured disc.
std::string damage(const std::string& kind) {
    const std::string& c = kDamage.at(kind);
    std::string out = circle(8, 8, 7.4, c);
    if (kind == "em") out += line("M2.6 8.6 Q4.4 4.4 6.2 8.6 T9.8 8.6 T13.4 8.6", kWhite, 1.5);
    if (kind == "thermal")
        out += path("M8 2.6 C10 5 11.6 6.4 11.6 9.4 A3.6 3.6 0 0 1 4.4 9.4 C4.4 7.4 5.8 6.6 6.2 4.8 C7 6 7.6 6.6 8 2.6 Z", kWhite);
    if (kind == "kinetic") out += path("M5.6 12.4 V7.6 C5.6 5 8 3 8 3 C8 3 10.4 5 10.4 7.6 V12.4 Z", kWhite) + rect(5, 12.4, 6, 1.6, kWhite);
    if (kind == "explosive") out += star(8, 8, 8, 5.6, 2.4, kWhite);
    return out;
}
// Expects at least four colours, because the loop indexes the list without a check. They go top
// right, bottom right, bottom left, then top left, so the order in the caller's list decides which
// quarter gets which colour.
std::string pie(const std::vector<std::string>& colours) {
    // Four quarter sectors, clockwise from the top.
    const char* quarters[] = {"M8 8 L8 1 A7 7 0 0 1 15 8 Z", "M8 8 L15 8 A7 7 0 0 1 8 15 Z", "M8 8 L8 15 A7 7 0 0 1 1 8 Z",
                              "M8 8 L1 8 A7 7 0 0 1 8 1 Z"};
    std::string out;
    for (int i = 0; i < 4; ++i) out += path(quarters[i], colours[static_cast<std::size_t>(i)]);
    return out;
}
std::string ship(const std::string& c = "#5f7389") {
    return path("M1 8 L5 4.5 H10.5 L15 8 L10.5 11.5 H5 Z", c) + path("M9 6.3 L12 8 L9 9.7 Z", "#bfe3ff") + rect(2.5, 7.3, 3, 1.4, "#f0a030");
}
std::string person(const std::string& c = "#4f6d8f") {
    return circle(8, 5, 3.2, c) + path("M2 15 C2 10.5 4.8 9 8 9 C11.2 9 14 10.5 14 15 Z", c);
}
// The strip on the left is written out by hand because rect() has no opacity. Black at 30 per cent
// darkens whatever cover colour is passed, so no second shade per colour is needed.
std::string book(const std::string& c) {
    return rect(3, 1.5, 10.5, 13, c, 1) + "<rect x=\"3\" y=\"1.5\" width=\"2\" height=\"13\" fill=\"#000000\" fill-opacity=\"0.3\"/>" + rect(6.5, 4, 5, 1.4, kWhite) + rect(6.5, 6.6, 5, 1.4, kWhite);
}
// The inner ring is set at 0.55 of the radius, but both line widths are fixed, so small coins look
// heavier.
std::string coin(double cx, double cy, double r) {
    return circle(cx, cy, r, "#e2b634", "#9b7410", 0.8) + circle(cx, cy, r * 0.55, "none", "#9b7410", 0.7);
}
// The argument is the x of the tip; the arrow reaches 6 units to its right. The rewind picture
// uses 1.5 and 8, which gives spans of 1.5 to 7.5 and 8 to 14 with a small gap between them.
std::string arrowLeft(double x) { return path("M" + num(x + 6) + " 3 L" + num(x) + " 8 L" + num(x + 6) + " 13 Z", kInk); }
// As in bay(), the argument is markup painted over the sheet. The sheet covers 3 to 13 across and
// 1 to 15 down, with the top right corner cut off.
std::string page(const std::string& inner) {
    return path("M3 1 H10 L13 4 V15 H3 Z", "#f4f6f9", "#6a7380", 0.9) + inner;
}
std::string pencil() {
    return path("M10.5 2.5 L13.5 5.5 L6 13 L2.5 13.5 L3 10 Z", "#f0b43c", kInk, 0.7) + path("M3 10 L6 13 L2.5 13.5 Z", kInk);
}
// The tile is painted first and the glyph on top of it, so c should be a pale tint the glyph
// stands out from.
std::string slot(const std::string& c, const std::string& inner) { return rect(1, 1, 14, 14, c, 3) + inner; }

// Race emblems: a shape and colour each, of this project's own design.
std::string race(const std::string& r) {
    // The names arrive without their "race_" prefix and have to match exactly, in lower case.
    if (r == "amarr") return circle(8, 8, 3.2, "#d8a52a") + star(8, 8, 8, 7.4, 4, "#d8a52a") + circle(8, 8, 2, "#fff3c4");
    if (r == "caldari") return path("M2 4 H14 L12 7 H4 Z", "#2f5f9e") + path("M4 9 H12 L10 12 H6 Z", "#2f5f9e");
    if (r == "gallente") return circle(8, 8, 6.8, "none", "#2f8f6f", 1.8) + star(8, 8, 5, 4.2, 1.8, "#2f8f6f");
    if (r == "minmatar") return line("M3 13 L7 3 M7 13 L11 3 M11 13 L14 6", "#a8452a", 2);
    if (r == "sisters") return path("M6.2 1.5 H9.8 V6.2 H14.5 V9.8 H9.8 V14.5 H6.2 V9.8 H1.5 V6.2 H6.2 Z", "#c92a2a");
    if (r == "ore") return path("M8 1.5 L14.5 8 L8 14.5 L1.5 8 Z", "#e0b020") + path("M8 5 L11 8 L8 11 L5 8 Z", "#7a5a00");
    if (r == "concord") return shieldShape("#3d5fa8") + star(8, 7.5, 5, 3.6, 1.5, "#ffffff");
    if (r == "serpentis") return line("M11.5 2.5 C4 2.5 4 8 8 8 C12 8 12 13.5 4.5 13.5", "#3f9a3f", 2.4);
    if (r == "angel") return path("M1 4 L8 13 L15 4 L11 4 L8 9 L5 4 Z", "#2aa5c8");
    if (r == "blood") return path("M8 1.5 C8 1.5 13 7.5 13 10.5 A5 5 0 0 1 3 10.5 C3 7.5 8 1.5 8 1.5 Z", "#8e1c1c");
    if (r == "sansha") return circle(8, 8, 6.8, "#5aa02a") + rect(6.8, 2.5, 2.4, 11, "#16300a");
    if (r == "guristas") return line("M3 3 L13 13 M13 3 L3 13", "#c8a010", 2.6) + circle(8, 8, 2.2, "#c8a010");
    if (r == "mordu") return rect(3, 3, 10, 10, "#243b6b", 1) + path("M8 4.5 L11.5 8 L8 11.5 L4.5 8 Z", "#c8d4ee");
    if (r == "deathless") return circle(8, 7, 6, "#2a2a2a") + circle(5.8, 6.5, 1.5, "#e8e8e8") + circle(10.2, 6.5, 1.5, "#e8e8e8") + rect(6, 12, 4, 3, "#2a2a2a");
    if (r == "jove") return path("M1 8 C4 3 12 3 15 8 C12 13 4 13 1 8 Z", "#6a3aa8") + circle(8, 8, 2.4, "#e8dcff");
    if (r == "triglavian") return path("M8 1.5 L11 7 H5 Z", "#b8282e") + path("M4.5 8.5 L7.5 14 H1.5 Z", "#b8282e") + path("M11.5 8.5 L14.5 14 H8.5 Z", "#b8282e");
    // The radii are equal in both calls, so these are plain polygons; the smaller white one over
    // the larger leaves a thick ring.
    if (r == "upwell") return star(8, 8, 6, 7, 7, "#1f9a9a", 0) + star(8, 8, 6, 3.6, 3.6, "#ffffff", 0);
    // A race that is not listed still gets a picture, a plain grey disc, instead of the question
    // mark that body() draws for other unknown names.
    return circle(8, 8, 6, kSteel);
}

// Chooses the shapes for a name and returns them without the enclosing svg element, which svg()
// adds. The first matching check returns, so a more specific name has to stand before a prefix
// check that would also catch it.
std::string body(const std::string& name) {
    std::string base = name;
    // Removes the size suffixes so that one drawing serves each size. Each suffix is tried once,
    // in this order: "x_big_small" is cut down to "x", while "x_small_big" only becomes "x_small".
    // The pixel size does not depend on this, because svg() works from the full name.
    for (const char* suffix : {"_small", "_big"})
        if (endsWith(base, suffix)) base = base.substr(0, base.size() - std::string(suffix).size());

    if (kDamage.count(base)) return damage(base);
    // The pie fills clockwise from the top, so this order puts em top right, thermal bottom right,
    // kinetic bottom left and explosive top left.
    if (base == "mixed") return pie({kDamage.at("em"), kDamage.at("thermal"), kDamage.at("kinetic"), kDamage.at("explosive")});
    // The 5 is the length of "race_"; the same pairing of prefix and count returns in the checks
    // for "state_", "slot_" and "color_". Change the two together.
    if (startsWith(base, "race_")) return race(base.substr(5));
    if (base == "turret") return turret();
    if (base == "launcher") return missile();
    if (base == "volley") return rect(2, 5, 3, 8, "#c09030", 1) + rect(6.5, 3, 3, 10, "#c09030", 1) + rect(11, 5, 3, 8, "#c09030", 1) +
                                 rect(2, 12, 12, 2, kInk);
    if (base == "drone") return drone();
    // At a scale of 0.55 each drone reaches about 3.9 units from its centre, so centres at 5 and
    // 11 keep the pair between 1.1 and 14.9.
    if (base == "drones") return drone(5, 5, 0.55, "#3d7fc0") + drone(11, 11, 0.55, "#2f6aa3");
    // At 0.7 the drone spans roughly 3 to 13, which leaves a margin inside the bay's frame.
    if (base == "droneBay") return bay(drone(8, 8, 0.7));
    if (base == "droneBandwidth") return drone(6, 10, 0.6) + line("M10 2.5 A4 4 0 0 1 13.5 6 M10 5 A1.8 1.8 0 0 1 11.2 6.2", "#2b6cb0", 1.2);
    if (base == "droneDPS") return drone(7, 9, 0.6) + star(12.5, 3.5, 6, 3, 1.3, "#d8452f");
    if (base == "fighter") return fighter();
    if (base == "fighterBay") return bay(path("M8 3 L12.5 12 L8 10 L3.5 12 Z", "#56677a"));
    if (base == "calibration") return dial("#7a5cc0");
    if (base == "cpu") return chip();
    if (base == "pg") return bolt();
    if (base == "cargoBay") return bay(rect(4, 5, 8, 7, "#b07a3c", 1) + line("M4 5 L12 12 M12 5 L4 12", "#6e4a20", 1));
    if (base == "cargo") return crate();
    if (base == "shield") return shieldShape("#3c8fd8");
    if (base == "shieldPassive") return shieldShape("#5aa6e8") + cycleBadge();
    if (base == "shieldActive") return shieldShape("#3c8fd8") + plusBadge();
    if (base == "armor") return armorShape("#c0772e");
    if (base == "armorActive") return armorShape("#c0772e") + plusBadge();
    if (base == "hull") return hullShape("#8c8c8c");
    if (base == "hullActive") return hullShape("#8c8c8c") + plusBadge();
    if (base == "regenReinforced") return shieldShape("#3c8fd8") + line("M5 9 L8 6 L11 9 M5 12 L8 9 L11 12", kWhite, 1.4);
    if (base == "regenSustained") return shieldShape("#3c8fd8") + line("M4.5 9 C6 6.5 7 11.5 8 9 C9 6.5 10 11.5 11.5 9", kWhite, 1.4);
    // The outline comes last, because the pale case and the yellow charge would otherwise cover
    // the inner half of its line.
    if (base == "capacitorInfo") return rect(4, 2.5, 8, 12, "#e8ecf2", 1.2) + rect(6, 1, 4, 2, kInk) + rect(5.3, 8, 5.4, 5.2, "#e8b21c", 0.6) +
                                        line("M4 2.5 H12 V14.5 H4 Z", kInk, 1);
    if (base == "capacitorRecharge") return rect(2, 2.5, 7, 12, "#e8ecf2", 1) + rect(3.5, 1, 4, 2, kInk) + line("M2 2.5 H9 V14.5 H2 Z", kInk, 1) +
                                            path("M13 2 L9.8 8.5 H12.2 L11 14 L15 7 H12.6 Z", "#f4c21c");
    if (base == "damagePattern") return circle(8, 8, 7, "#e8ecf2", kInk, 0.8) + circle(5, 5, 2, kDamage.at("em")) +
                                        circle(11, 5, 2, kDamage.at("thermal")) + circle(5, 11, 2, kDamage.at("kinetic")) +
                                        circle(11, 11, 2, kDamage.at("explosive"));
    if (base == "ship") return ship();
    // The same hull in a paler colour, with the red slash painted over it.
    if (base == "ship_no_image") return ship("#9aa6b3") + line("M2 14 L14 2", "#d23c3c", 1.8);
    if (base == "character") return person();
    if (base == "skill") return book("#4d68b0");
    // Here "_small" stands in the middle of the name, so the suffix loop leaves it alone and the
    // whole name is matched.
    if (base == "skill_small_red" || name == "skill_small_red") return book("#c23a3a");
    if (base == "skillGreen") return book("#3a9a4a");
    if (base == "skillRed") return book("#c23a3a");
    if (base == "market") return line("M1 2.5 H3.5 L5.5 10.5 H13 L14.5 5 H4.4", kInk, 1.4) + circle(6.5, 13, 1.4, kInk) + circle(12, 13, 1.4, kInk);
    if (base == "graphs") return line("M2 1.5 V14 H15", kInk, 1.2) + line("M3.5 11 L6.5 7 L9 9.5 L14 3", "#d8452f", 1.6);
    if (base == "preferences") return gear(8, 8, 7, "#6a7380");
    // The coins are listed from the bottom up. Their centres are 3 apart and their radius is 3.6,
    // so each one overlaps the one before and they read as a stack.
    if (base == "fittingsPrice") return coin(8, 11, 3.6) + coin(8, 8, 3.6) + coin(8, 5, 3.6);
    if (base == "totalPrice") return coin(8, 8, 6.6) + rect(7.2, 4.6, 1.6, 6.8, "#9b7410");
    if (base == "maxVelocity") return line("M2 12.5 A6.3 6.3 0 1 1 14 12.5", "#2f8f6f", 1.8) + line("M8 11.5 L12.5 6", "#d23c3c", 1.5) + circle(8, 11.5, 1.3, kInk);
    if (base == "signatureRadius") return circle(8, 8, 2.4, "#b8282e") + circle(8, 8, 5, "none", "#b8282e", 1) + circle(8, 8, 7.2, "none", "#b8282e", 0.7);
    if (base == "radius") return circle(8, 8, 6.8, "none", kInk, 1.3) + line("M8 8 L14.5 8", "#2f78d8", 1.4) + circle(8, 8, 1.4, kInk);
    if (base == "hp") return path("M8 14 L2.2 8 A3.4 3.4 0 0 1 8 3.6 A3.4 3.4 0 0 1 13.8 8 Z", "#d23c3c");
    if (base == "mining") return line("M3 14 L11 6", "#8d5f2c", 1.8) + line("M5 3 C9 1.5 13 4 14 8", kInk, 2);
    if (base == "target") return circle(8, 8, 5.5, "none", "#d23c3c", 1.3) + line("M8 1 V5 M8 11 V15 M1 8 H5 M11 8 H15", "#d23c3c", 1.3);
    if (base == "booster") return path("M4.5 8 H11.5 V10.5 A3.5 3.5 0 0 1 4.5 10.5 Z", "#d8452f") +
                                  path("M4.5 8 V5.5 A3.5 3.5 0 0 1 11.5 5.5 V8 Z", "#e8ecf2", kInk, 0.8);
    if (base == "implant") return line("M3 13 L6 10", kInk, 1.6) + path("M5 9 L10 4 L12 6 L7 11 Z", "#6fb6e8", kInk, 0.8) + line("M11 3 L13 5 M12 2 L14 4", kInk, 1.3);
    if (base == "hardwire") return chip() + circle(8, 8, 1.3, "#d23c3c");
    if (base == "projected") return circle(12, 8, 3, "none", "#d23c3c", 1.3) + line("M1.5 8 H8", "#2b6cb0", 1.6) + path("M7 5 L10 8 L7 11 Z", "#2b6cb0");
    if (base == "fleet_fc") return line("M3 15 V1.5", kInk, 1.3) + path("M3.6 2 H14 L11.5 5.5 L14 9 H3.6 Z", "#2b6cb0") + star(8.2, 5.5, 5, 2.4, 1, kWhite);
    if (base == "column_misc") return circle(3.5, 8, 1.6, kInk) + circle(8, 8, 1.6, kInk) + circle(12.5, 8, 1.6, kInk);
    if (base == "faccept") return line("M2.5 8.5 L6.5 12.5 L13.5 3.5", "#2c9a3c", 2.2);
    if (base == "fforward") return path("M4 2.5 L13 8 L4 13.5 Z", kInk);
    if (base == "frewind") return arrowLeft(1.5) + arrowLeft(8);
    if (base == "freset") return line("M12.8 9.5 A5 5 0 1 1 11 4.2", kInk, 1.6) + path("M9.4 1.6 L13.6 3.2 L10.6 6.4 Z", kInk);
    if (base == "frecent") return circle(8, 8, 6.5, "none", kInk, 1.4) + line("M8 4 V8 L11 10", kInk, 1.4);
    if (base == "fsearch") return circle(6.5, 6.5, 4.5, "none", kInk, 1.6) + line("M10 10 L14.5 14.5", kInk, 2.2);
    if (base == "fshipbk") return ship() + path("M1 3 L4.5 0.5 V5.5 Z", "#d23c3c");
    if (base == "fit_add") return page(line("M8 6.5 V12.5 M5 9.5 H11", "#2c9a3c", 1.6));
    if (base == "fit_delete") return page(line("M5.5 7 L10.5 12 M10.5 7 L5.5 12", "#d23c3c", 1.6));
    if (base == "fit_rename") return page("") + pencil();
    if (base == "fit_switch_view_mode") return rect(1.5, 1.5, 5.5, 5.5, kInk, 1) + rect(9, 1.5, 5.5, 5.5, kSteel, 1) +
                                               rect(1.5, 9, 5.5, 5.5, kSteel, 1) + rect(9, 9, 5.5, 5.5, kInk, 1);
    if (base == "rename") return pencil() + line("M9 14.5 H15", kInk, 1.2);
    // Both arcs run anticlockwise, one over the top to the left and one along the bottom to the
    // right. Each arrowhead sits at the end of its arc, so reversing an arc means moving its head
    // too.
    if (base == "refresh") return line("M13.5 7 A5.6 5.6 0 0 0 3 5", "#2b6cb0", 1.6) + path("M1.6 2.4 L3.2 6.6 L6.4 4.4 Z", "#2b6cb0") +
                                  line("M2.5 9 A5.6 5.6 0 0 0 13 11", "#2b6cb0", 1.6) + path("M14.4 13.6 L12.8 9.4 L9.6 11.6 Z", "#2b6cb0");
    if (base == "up-arrow2") return path("M8 3 L14 12 H2 Z", kInk);
    if (base == "down-arrow2") return path("M8 13 L14 4 H2 Z", kInk);
    // Both prefixes give the same picture: a gear in the upper left, ending at 11.6, and a small
    // glyph over it in the lower right that tells the pages apart.
    if (startsWith(base, "settings_") || startsWith(base, "prefs_")) {
        std::string out = gear(6, 6, 5.6, "#7b8491");
        // Takes the text after the first underscore, so "prefs_market" gives "market". The prefix
        // check has already made sure that there is an underscore. A page without a glyph below
        // keeps the bare gear.
        std::string what = base.substr(base.find('_') + 1);
        if (what == "database") out += path("M9 9.5 C9 8.5 15 8.5 15 9.5 V14 C15 15 9 15 9 14 Z", "#2b6cb0") + line("M9 11.3 C9 12.3 15 12.3 15 11.3", kWhite, 0.7);
        if (what == "fitting") out += path("M9 12 L12 8.5 H15 L12 12 L15 15.5 H12 Z", "#5f7389");
        if (what == "log") out += rect(9, 8.5, 6, 7, "#f4f6f9", 0.6) + line("M10 10.5 H14 M10 12.3 H14 M10 14 H13", kInk, 0.7);
        if (what == "market") out += coin(12, 12, 3.4);
        if (what == "menu") out += line("M9 10 H15 M9 12.5 H15 M9 15 H15", kInk, 1.2);
        if (what == "stats") out += rect(9, 12, 1.6, 3.5, "#2c9a3c") + rect(11.2, 10, 1.6, 5.5, "#2b6cb0") + rect(13.4, 8.5, 1.6, 7, "#d8452f");
        if (what == "html") out += line("M10.5 9.5 L8.5 12 L10.5 14.5 M13.5 9.5 L15.5 12 L13.5 14.5", "#d8452f", 1.2);
        if (what == "proxy") out += circle(10, 13.5, 1.5, "#2b6cb0") + circle(14.5, 9.5, 1.5, "#2b6cb0") + circle(14.5, 14.5, 1.5, "#2b6cb0") +
                                    line("M10 13.5 L14.5 9.5 M10 13.5 L14.5 14.5", "#2b6cb0", 0.9);
        if (what == "settings") out += line("M9 10 H15 M9 13.5 H15", kInk, 1) + rect(10.2, 9, 1.6, 2, "#d8452f") + rect(12.6, 12.5, 1.6, 2, "#2c9a3c");
        if (what == "update") out += line("M12 8.5 V13", "#2c9a3c", 1.6) + path("M9.5 11.5 L12 14.5 L14.5 11.5 Z", "#2c9a3c") + line("M9 15.5 H15", kInk, 1);
        return out;
    }
    // An unlisted state leaves this block without returning. No later check matches a "state_"
    // name, so it ends at the question mark.
    if (startsWith(base, "state_")) {
        std::string state = base.substr(6);
        if (state == "offline") return circle(8, 8, 5.6, "none", "#8a8f98", 1.8);
        if (state == "online") return circle(8, 8, 6, "#3d9a48");
        // The online disc with a yellow centre added, so the two states share their green.
        if (state == "active") return circle(8, 8, 6, "#3d9a48") + circle(8, 8, 3, "#f2d43a");
        if (state == "overheated")
            return circle(8, 8, 6.6, "#d8452f") + path("M8 3.5 C9.6 5.4 10.8 6.6 10.8 8.8 A2.8 2.8 0 0 1 5.2 8.8 C5.2 7.3 6.3 6.6 6.6 5.2 C7.2 6.2 7.6 6.5 8 3.5 Z", "#ffd23c");
    }
    if (startsWith(base, "slot_")) {
        std::string kind = base.substr(5);
        if (kind == "high") return slot("#f3d9d9", path("M3.5 10.5 L8 5 L12.5 10.5 Z", "#b83a3a"));
        if (kind == "med") return slot("#d9e6f6", rect(3.5, 5.2, 9, 2, "#2f62a8") + rect(3.5, 8.8, 9, 2, "#2f62a8"));
        if (kind == "low") return slot("#d9f0dc", path("M3.5 5.5 L8 11 L12.5 5.5 Z", "#2f8a3c"));
        if (kind == "rig") return slot("#e9ddf6", gear(8, 8, 5, "#6a3aa8"));
        if (kind == "subsystem") return slot("#d6f0f0", star(8, 8, 6, 5, 5, "#1f8a8a", 0));
        if (kind == "mode") return slot("#f6eed6", path("M8 3 L13 8 L8 13 L3 8 Z", "#a07a10"));
        if (kind == "system") return slot("#e4e6ea", circle(8, 8, 4.5, "none", kInk, 1.6) + circle(8, 8, 1.5, kInk));
        if (kind == "service") return slot("#e4e6ea", path("M8 3 C11 3 11.5 6 11.5 9 L13 11 H3 L4.5 9 C4.5 6 5 3 8 3 Z", "#6a7380") + circle(8, 12.5, 1.3, "#6a7380"));
        // The kinds left over are squadron slots, with "fs_" in front, and plain ones. The size is
        // the text after the first underscore, so "fs_light" gives "light". Without an underscore,
        // find() returns npos, adding 1 wraps it to 0, and the whole kind is the size: "light"
        // gives "light" again.
        const bool squadron = startsWith(kind, "fs_");
        const std::string size = kind.substr(kind.find('_') + 1);
        // A size other than "light" or "support" gets the large triangle, so an unknown slot kind
        // never shows the question mark.
        std::string glyph = size == "light"     ? path("M8 4.5 L11 11.5 L8 10 L5 11.5 Z", "#3a4a5c")
                            : size == "support" ? line("M8 4 V12 M4 8 H12", "#3a4a5c", 2)
                                                : path("M8 2.5 L13.5 13 L8 10.5 L2.5 13 Z", "#3a4a5c");
        // Squadron slots get an open frame and the plain ones a tinted tile, which tells apart two
        // slots with the same glyph.
        return squadron ? line("M2 2 H14 V14 H2 Z", "#3a4a5c", 1.2) + glyph : slot("#dfe4ea", glyph);
    }
    if (startsWith(base, "lvl")) {
        // The level is the last character read as a digit, after a size suffix has been removed.
        // For "lvl3" the bars 0, 1 and 2 turn green and bars 3 and 4 stay grey; "lvl0" leaves all
        // five grey.
        const int level = base.back() - '0';
        std::string out;
        // Bars 2 wide and 3 apart start at 1, 4, 7, 10 and 13, so the last ends at 15 and the row
        // is centred on the grid.
        for (int i = 0; i < 5; ++i) out += rect(1 + i * 3, 4, 2, 8, i < level ? "#3c9a3c" : "#bebebe");
        return out;
    }
    if (startsWith(base, "color_")) {
        static const std::map<std::string, std::string> colours{
            {"red", "#dc2828"},    {"green", "#28b43c"},  {"blue", "#325ae6"},   {"orange", "#f08c14"},
            {"magenta", "#dc28c8"}, {"cyan", "#1ec8dc"},   {"purple", "#8232be"}, {"yellow", "#e6d21e"}};
        // A colour that is not in the table gives a grey swatch rather than an exception from
        // at().
        return rect(2, 2, 12, 12, colours.count(base.substr(6)) ? colours.at(base.substr(6)) : kSteel, 2);
    }
    if (startsWith(base, "lightness_")) {
        // Names other than the dark and bright ones, not just one particular name, get the middle
        // grey.
        const std::string v = base == "lightness_dark" ? "#3c3c3c" : base == "lightness_bright" ? "#dcdcdc" : "#8c8c8c";
        return rect(2, 2, 12, 12, v, 2);
    }
    if (startsWith(base, "style_")) {
        // Black is the default ink; only a name ending in "_white" changes it.
        const std::string ink = endsWith(base, "_white") ? "#ffffff" : "#000000";
        std::string dash = base.find("dashdot") != std::string::npos ? "M1 8 H6 M8.5 8 H9.5 M12 8 H15"
                           : base.find("dashed") != std::string::npos ? "M1 8 H6 M10 8 H15"
                           : base.find("dotted") != std::string::npos ? "M1.5 8 H2.5 M5.5 8 H6.5 M9.5 8 H10.5 M13.5 8 H14.5"
                                                                      : "M1 8 H15";
        return line(dash, ink, 2);
    }
    // An empty body is a valid result: svg() still wraps it, which gives a picture of normal size
    // with nothing painted in it.
    if (base == "transparent16x16") return "";
    if (base == "altrix") return circle(8, 8, 7.6, "#19304f") + path("M8 2.5 L12.5 12.5 H3.5 Z", "#7cc0ff") + rect(5, 11.5, 6, 1.6, "#ffab3c");
    if (base == "eve") return circle(8, 8, 7.6, "#0e0e14") + circle(8, 8, 5, "none", "#d8dce4", 1.2) + rect(3, 7.4, 10, 1.2, "#d8dce4");
    // A name this generator does not know: a plain frame with a question mark's dot, so the gap shows.
    return rect(1, 1, 14, 14, "#e4e6ea", 2) + circle(8, 11.5, 1.3, kInk) + line("M5.5 5.5 A2.5 2.5 0 1 1 8 8 V9", kInk, 1.4);
}

// The tab pieces are drawn in black at their exact sizes: the tab control recolours them.
std::string tabPiece(const std::string& name) {
    // Unlike body(), this returns complete documents, each with a viewBox equal to its pixel size,
    // so one unit is one pixel and the shared 16-unit grid does not apply.
    if (name == "ctableft") return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14\" height=\"22\" viewBox=\"0 0 14 22\">" + path("M13 0 H14 V22 H0 Z", "#000000") + "</svg>";
    if (name == "ctabright") return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14\" height=\"22\" viewBox=\"0 0 14 22\">" + path("M0 0 H1 L14 22 H0 Z", "#000000") + "</svg>";
    if (name == "ctabmiddle") return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"22\" viewBox=\"0 0 1 22\">" + rect(0, 0, 1, 22, "#000000") + "</svg>";
    if (name == "ctabclose") return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">" + line("M1 1 L7 7 M7 1 L1 7", "#3c3c3c", 1.6) + "</svg>";
    if (name == "ctabadd")
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"14\" viewBox=\"0 0 18 14\">" +
               path("M4 0 H14 L18 14 H0 Z", "#808080") + rect(8, 3, 2, 8, "#ffffff") + rect(5, 6, 8, 2, "#ffffff") + "</svg>";
    // The empty string tells svg() that the name is not a tab piece.
    return {};
}

// Tab pieces are tried first because body() does not know their names and would answer with the
// question mark.
std::string svg(const std::string& name) {
    if (std::string piece = tabPiece(name); !piece.empty()) return piece;
    // Decided on the full name, since body() strips "_big" only from its own copy. "skill_big" is
    // 32 pixels, "skill_small" and "skill" are 16, and the two preference prefixes are large
    // without a suffix.
    const bool big = endsWith(name, "_big") || startsWith(name, "prefs_") || startsWith(name, "settings_") ||
                     name == "altrix" || name == "eve";
    const std::string size = big ? "32" : "16";
    // The viewBox stays 16 by 16 at both sizes, so the large version is the same drawing scaled by
    // two.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size +
           "\" viewBox=\"0 0 16 16\">" + body(name) + "</svg>\n";
}

}  // namespace

// Returns 2 for a wrong call, 1 when a picture cannot be written and 0 on success, so a build step
// can stop on failure. At least one name is required.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: imagegen <output folder> <name>...\n");
        return 2;
    }
    std::filesystem::path out = std::filesystem::path(argv[1]) / "gui";
    // Has to run before the loop, because ofstream does not create folders. A folder that already
    // exists is fine; a real failure throws, and nothing here catches it.
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        // Binary mode keeps line ends as they are, so the files have the same bytes on each
        // platform. An existing picture of that name is replaced.
        std::ofstream file(out / (name + ".svg"), std::ios::binary);
        file << svg(name);
        // A failed open also leaves the stream in a failed state, so this one test covers opening
        // and writing. Pictures written before the failure stay in the folder.
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

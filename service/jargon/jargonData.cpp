// The program's own jargon terms and the header of a new user file. Both are YAML text read
// by the jargon loader exactly as a file would be; the alternatives are regular expressions
// of the item search.

#include "service/jargon/jargon.h"

namespace altrix::service::jargon {

// Serves as the default `defaults` argument of JargonLoader's constructor, which parses it once;
// load() then merges the user's terms over a copy, so a user entry for "mwd" replaces the whole
// list given here.
const std::string& defaultsText() {
    // Built at the first call and kept, so the reference stays valid until the program ends. In
    // the raw literal a backslash stays as typed, and YAML's single quotes keep it too, so '\b2\b'
    // reaches the search as a word-boundary expression; double quotes in the YAML would turn \b
    // into a backspace.
    static const std::string text = R"yaml(# Terms the program knows: term to the texts it stands for.
ab: ['afterburner']
mwd: ['microwarpdrive', 'micro warp drive']
mjd: ['micro jump drive']
mjfg: ['micro jump field generator']
dc: ['damage control']
dcu: ['damage control']
dda: ['drone damage amplifier']
pds: ['power diagnostic system']
pdu: ['power diagnostic system']
rcu: ['reactor control unit']
cpr: ['capacitor power relay']
ccc: ['capacitor control circuit']
cdfe: ['core defense field extender']
asb: ['ancillary shield booster']
aar: ['ancillary armor repairer']
lse: ['large shield extender']
mse: ['medium shield extender']
sse: ['small shield extender']
xlsb: ['x-large shield booster']
eanm: ['energized adaptive nano membrane']
tp: ['target painter']
td: ['tracking disruptor']
te: ['tracking enhancer']
tc: ['tracking computer']
sebo: ['sensor booster']
rsd: ['remote sensor dampener']
bcs: ['ballistic control system']
hs: ['heat sink']
gyro: ['gyrostabilizer']
mfs: ['magnetic field stabilizer']
scram: ['warp scrambler']
point: ['warp disruptor']
web: ['stasis webifier']
neut: ['energy neutralizer']
nos: ['energy nosferatu']
ac: ['autocannon']
arty: ['artillery']
lml: ['light missile launcher']
rlml: ['rapid light missile launcher']
hml: ['heavy missile launcher']
rhml: ['rapid heavy missile launcher']
ham: ['heavy assault missile']
nano: ['nanofiber internal structure']
istab: ['inertial stabilizer']
# Tech levels as players type them: "hml 2" finds the Heavy Missile Launcher II. Each stands
# for a word of its own, never for a digit inside one ("200mm", "125mm").
'1': ['\b1\b', '\bi\b']
'2': ['\b2\b', '\bii\b']
)yaml";
    return text;
}

// Written by init_user_jargon to a new or empty user file, followed by two line breaks.
const std::string& headerText() {
    // Each line starts with "#", so a fresh file parses as an empty document and adds no terms. A
    // line added here without it would become part of the user's YAML.
    static const std::string text = R"yaml(# Your own search jargon.
#
# The item search replaces a search word that is one of the terms below by the texts the term
# stands for, so that searching "mwd" finds the microwarpdrives. Add a term as a line holding
# the term, a colon and a list of texts, for example:
#
#   mwd: ['microwarpdrive', 'micro warp drive']
#   fof: ['auto-targeting']
#
# A term written here replaces the program's own term of that name; letter case does not
# matter when a word is looked up. The texts are regular expressions: a full stop or a bracket
# in them has its regular-expression meaning. Changes take effect at the next search.)yaml";
    return text;
}

}  // namespace altrix::service::jargon

// The parser of the effect table notation (documented at the head of tables/effects-0000.tbl).
#include "morvast/effects/notation.h"

#include "morvast/modifiedAttributeDict.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>

namespace morvast::effects {

TableError::TableError(std::string f, int l, const std::string& what)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + what), file(std::move(f)), line(l) {}

namespace {

// contextWordBit() looks words up here both for the notation and for contexts handed over at run
// time, so a word added here becomes valid in both. The array size is spelled out and has to grow
// with the list.
constexpr std::array<std::pair<std::string_view, ContextMask>, 10> kContextWords{{
    {"skill", CtxSkill},
    {"ship", CtxShip},
    {"module", CtxModule},
    {"moduleCharge", CtxModuleCharge},
    {"drone", CtxDrone},
    {"droneCharge", CtxDroneCharge},
    {"fighter", CtxFighter},
    {"implant", CtxImplant},
    {"booster", CtxBooster},
    {"projected", CtxProjected},
}};

constexpr std::array<std::string_view, 8> kTypeWords{"passive", "active", "projected", "gang",
                                                     "overheat", "offline", "structure", "boosterSideEffect"};

// The names that may stand in the parentheses of "stack(...)". storeOperation() refuses others
// before it makes a key, so a misspelt group is an error when the table is parsed.
constexpr std::array<std::string_view, 7> kPenaltyGroups{"default",  "postMul",     "postDiv",
                                                         "preMul",   "postPerc",    "postPercent",
                                                         "cloakingScanResolutionMultiplier"};

// The deepest operand stack a single value or filter program may need. expression() and filter()
// measure the depth while they emit and reject a program that exceeds it.
constexpr std::size_t kMaxStack = 32;

}  // namespace

// Returns 0 for an unknown word. contextWords() turns that 0 into a parse error, while
// contextMask() just ORs it in and so ignores the word.
ContextMask contextWordBit(std::string_view word) {
    for (const auto& [name, bit] : kContextWords)
        if (name == word) return bit;
    return 0;
}

ContextMask contextMask(EffectContext context) {
    ContextMask mask = 0;
    for (std::string_view word : context) mask |= contextWordBit(word);
    return mask;
}

// The order of the tests decides mixed contexts: projected is looked at first and wins, so
// projected plus ship is not exempt. A module context is exempt only when subsystem is set, and a
// drone context alone is not exempt.
bool exemptFromStackingPenalty(ContextMask context, bool subsystem) {
    if (context & CtxProjected) return false;
    if (context & (CtxShip | CtxModuleCharge | CtxDroneCharge | CtxSkill | CtxImplant | CtxBooster)) return true;
    return subsystem && (context & CtxModule);
}

// Binary search over index, which has to be sorted by identifier; parseEffectTable() sees to that
// before it calls this. The comparison looks at the identifier only, so the 0 in the search key
// has no effect. The result points into lines and becomes invalid if lines is reallocated; an
// unknown identifier gives null.
const EffectLine* EffectTable::find(int effectID) const {
    auto it = std::lower_bound(index.begin(), index.end(), std::pair<int, std::size_t>{effectID, 0},
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it == index.end() || it->first != effectID) return nullptr;
    return &lines[it->second];
}

// Fills in the id of each collected name, with nameIsGroup, which runs parallel to names, choosing
// the resolver. An empty resolver leaves 0, a resolver that finds nothing gives kNameAbsent, so
// "not looked up" and "looked up but missing" stay distinct. A later call overwrites the earlier
// ids.
void EffectTable::resolveNames(const std::function<std::optional<int>(std::string_view)>& skillID,
                               const std::function<std::optional<int>(std::string_view)>& groupID) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& resolver = nameIsGroup[i] ? groupID : skillID;
        names[i].id = resolver ? resolver(names[i].name).value_or(kNameAbsent) : 0;
    }
}

namespace {

// ---------------------------------------------------------------- tokens

enum class Tok : std::uint8_t { Word, Number, String, Punct, End };

// The text is a view into the line being parsed, not a copy. That line has to outlive the parser,
// and whatever is kept in the table must be copied out first, as header() and nameIndex() do.
struct Token {
    Tok kind = Tok::End;
    std::string_view text;  // the word, the punctuation or the string without its quotes
    double number = 0.0;
};

// A recursive descent parser for a single logical line, used once. It appends instructions, names
// and operations straight to the shared table while it reads, and adds the finished line last. An
// error is thrown from wherever it is found, with those partial entries left behind;
// parseEffectTable() lets the exception pass and its local table is lost with it.
class Parser {
public:
    Parser(EffectTable& table, std::string_view file, int lineNo, std::string_view text)
        : t_(table), file_(file), lineNo_(lineNo) {
        // The identifier and the effect name are the first two fields; a name may hold any
        // character but blanks (the game has names such as "accerationControlSkillAb&MwdSpeedBoost").
        auto field = [&text]() {
            // With only blanks left, start becomes the length of the text, so the field comes out
            // empty and the rest is consumed. A missing identifier or name therefore shows up as
            // an empty string, which header() reports.
            std::size_t start = text.find_first_not_of(" \t");
            if (start == std::string_view::npos) start = text.size();
            std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
            std::string_view f = text.substr(start, end - start);
            text.remove_prefix(end);
            return f;
        };
        idText_ = field();
        nameText_ = field();
        // Only the remainder is tokenized, since characters such as & in an effect name would be
        // refused by tokenize().
        tokenize(text);
    }

    void parseLine();

private:
    // ------------------------------------------------------------ helpers
    [[noreturn]] void fail(const std::string& what) const { throw TableError(std::string(file_), lineNo_, what); }

    // Looking past the last token yields the End token again, so callers may look ahead without
    // checking bounds. This needs toks_ to be non-empty, which tokenize() ensures by appending
    // End.
    const Token& peek(std::size_t ahead = 0) const {
        std::size_t i = std::min(pos_ + ahead, toks_.size() - 1);
        return toks_[i];
    }
    // The position stops at the End token and does not move beyond it, so loops that wait for some
    // punctuation meet End and fail instead of running on.
    Token next() {
        Token tok = peek();
        if (pos_ < toks_.size() - 1) ++pos_;
        return tok;
    }
    bool isPunct(std::string_view p, std::size_t ahead = 0) const {
        return peek(ahead).kind == Tok::Punct && peek(ahead).text == p;
    }
    bool isWord(std::string_view w, std::size_t ahead = 0) const {
        return peek(ahead).kind == Tok::Word && peek(ahead).text == w;
    }
    // Consumes the token only on a match. A failed attempt leaves the position alone, which lets
    // the grammar methods try their alternatives one after another.
    bool acceptPunct(std::string_view p) {
        if (!isPunct(p)) return false;
        next();
        return true;
    }
    bool acceptWord(std::string_view w) {
        if (!isWord(w)) return false;
        next();
        return true;
    }
    void expectPunct(std::string_view p) {
        if (!acceptPunct(p)) fail("expected \"" + std::string(p) + "\" but found " + describe(peek()));
    }
    [[noreturn, gnu::noinline]] void failExpected(std::string_view what) const {
        std::string message = "expected ";
        message += what;
        message += " but found ";
        message += describe(peek());
        fail(message);
    }
    std::string_view expectWord(const char* what) {
        if (peek().kind != Tok::Word) failExpected(what);
        return next().text;
    }
    std::string_view expectString(const char* what) {
        if (peek().kind != Tok::String) failExpected(std::string(what) + " in double quotes");
        return next().text;
    }
    // The tokenizer produces no negative numbers: "-5" arrives as the punctuation "-" and the
    // number 5, and is put together here.
    double expectNumber() {
        bool negative = acceptPunct("-");
        if (peek().kind != Tok::Number) fail("expected a number but found " + describe(peek()));
        double v = next().number;
        return negative ? -v : v;
    }
    static std::string describe(const Token& tok) {
        switch (tok.kind) {
            case Tok::End: return "the end of the line";
            case Tok::String: return "\"" + std::string(tok.text) + "\"";
            default: return "'" + std::string(tok.text) + "'";
        }
    }
    // Accepts letters, digits and underscores, not starting with a digit. Since "$" is refused,
    // "$attr" works only where expectAttribute() is used, not in filters or in the attr= and
    // prefix= settings.
    AttrKey attribute(std::string_view name) {
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            fail("'" + std::string(name) + "' is not an attribute name");
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                fail("'" + std::string(name) + "' is not an attribute name");
        return attrKey(name);
    }
    AttrKey expectAttribute() {
        std::string_view name = expectWord("an attribute name");
        // "$attr" is replaced by the attribute of the line's attr= setting at parse time, so the
        // stored operation holds an ordinary key. Using it also marks the line as classMethod,
        // even without that word in the header. The header must have been read before this can
        // work.
        if (name == "$attr") {
            if (!line_.attr) fail("$attr on a line without attr=");
            line_.classMethod = true;
            return attrKey(*line_.attr);
        }
        return attribute(name);
    }
    // A name is stored once per kind: the same text used as a skill and as a group gets two
    // entries, since resolveNames() sends them to different resolvers. Instructions keep the
    // returned index, so entries must not be reordered or removed.
    std::uint32_t nameIndex(std::string_view name, bool group) {
        for (std::size_t i = 0; i < t_.names.size(); ++i)
            if (t_.names[i].name == name && (t_.nameIsGroup[i] != 0) == group) return static_cast<std::uint32_t>(i);
        // Each string has its own allocation, so its address stays the same when nameText grows.
        // The id starts at 0, as for a name that has not been looked up.
        t_.nameText.push_back(std::make_unique<std::string>(name));
        t_.names.push_back(NamedRef{*t_.nameText.back(), 0});
        t_.nameIsGroup.push_back(group ? 1 : 0);
        return static_cast<std::uint32_t>(t_.names.size() - 1);
    }
    ContextMask contextWords() {
        expectPunct("(");
        ContextMask mask = 0;
        // At least one word is required, so "()" is an error. Bits are ORed together: "(ship,
        // module)" gives CtxShip | CtxModule, and repeating a word changes nothing.
        do {
            std::string_view w = expectWord("a context word");
            ContextMask bit = contextWordBit(w);
            if (!bit) fail("unknown context word '" + std::string(w) + "'");
            mask |= bit;
        } while (acceptPunct(","));
        expectPunct(")");
        return mask;
    }

    void tokenize(std::string_view s);

    // ------------------------------------------------------------ values
    ExprRef expression() {
        // The result is a half-open range in the values shared by the whole table, holding the
        // program in postfix order. For "2 + ship.a * 3" it is 2, ship.a, 3, Mul, Add, and the
        // depth peaks at 3 before falling to 1. Nested parts must call orExpr() rather than this
        // method, which would reset the depth count.
        auto begin = static_cast<std::uint32_t>(t_.values.size());
        depth_ = maxDepth_ = 0;
        orExpr();
        if (maxDepth_ > kMaxStack) fail("expression too deep");
        return {begin, static_cast<std::uint32_t>(t_.values.size())};
    }
    // Tracks how many values would be on the stack after this instruction: at depth 2 an Add pops
    // 2 and pushes 1, leaving 1. The pop count must match what the operator consumes, because the
    // depth is unsigned and would wrap below zero.
    void emit(VInstr in, int pops, int pushes = 1) {
        depth_ = depth_ - static_cast<std::size_t>(pops) + static_cast<std::size_t>(pushes);
        maxDepth_ = std::max(maxDepth_, depth_);
        t_.values.push_back(in);
    }
    void emitOp(VOp op, int pops) { emit(VInstr{.op = op}, pops); }
    // Lowest precedence; the levels below it run through and, not, comparison, sum, product and
    // unary minus down to atom(). Each binary level emits its operator after both operands, so "a
    // or b or c" becomes a, b, Or, c, Or. No jumps are emitted to skip an operand.
    void orExpr() {
        andExpr();
        while (acceptWord("or")) {
            andExpr();
            emitOp(VOp::Or, 2);
        }
    }
    void andExpr() {
        notExpr();
        while (acceptWord("and")) {
            notExpr();
            emitOp(VOp::And, 2);
        }
    }
    // "not" sits above comparison, so "not ship.a < 2" negates the whole comparison. As the right
    // side of a comparison it needs parentheses, since sum() does not lead back here.
    void notExpr() {
        if (acceptWord("not")) {
            notExpr();
            emitOp(VOp::Not, 1);
            return;
        }
        comparison();
    }
    // Consumes the token only if it is a comparison. Other punctuation, such as a comma or a
    // closing parenthesis, stays for the caller, and an empty result simply means the operand
    // ended.
    std::optional<Cmp> comparisonOperator() {
        if (peek().kind != Tok::Punct) return std::nullopt;
        std::string_view p = peek().text;
        std::optional<Cmp> cmp;
        if (p == "<") cmp = Cmp::Lt;
        else if (p == "<=") cmp = Cmp::Le;
        else if (p == ">") cmp = Cmp::Gt;
        else if (p == ">=") cmp = Cmp::Ge;
        else if (p == "==") cmp = Cmp::Eq;
        else if (p == "!=") cmp = Cmp::Ne;
        if (cmp) next();
        return cmp;
    }
    // Takes at most one operator, so "a < b < c" does not chain: the second "<" is left over and
    // the caller rejects it.
    void comparison() {
        sum();
        if (auto cmp = comparisonOperator()) {
            sum();
            emit(VInstr{.op = VOp::Compare, .cmp = *cmp}, 2);
        }
    }
    // The loop makes subtraction group to the left: "10 - 4 - 3" is emitted as 10, 4, Sub, 3, Sub
    // and gives 3. Recursion on the right side would give 9.
    void sum() {
        product();
        for (;;) {
            if (acceptPunct("+")) {
                product();
                emitOp(VOp::Add, 2);
            } else if (acceptPunct("-")) {
                product();
                emitOp(VOp::Sub, 2);
            } else {
                return;
            }
        }
    }
    void product() {
        unary();
        for (;;) {
            if (acceptPunct("*")) {
                unary();
                emitOp(VOp::Mul, 2);
            } else if (acceptPunct("/")) {
                unary();
                emitOp(VOp::Div, 2);
            } else {
                return;
            }
        }
    }
    // Binds tighter than the product, so "-2 * 3" negates the 2 first, and "2 * -3" is allowed
    // because product() calls this for its right side as well.
    void unary() {
        if (acceptPunct("-")) {
            unary();
            emitOp(VOp::Neg, 1);
            return;
        }
        atom();
    }
    // Handles the optional suffix of a read: "?none", "?" with a number, or "!" with a number.
    // Without a suffix the instruction is left as the caller prepared it. "ship.a != 1" is not
    // mistaken for a "!" default, because the tokenizer has already joined "!=" into one token.
    void readDefault(VInstr& in) {
        if (acceptPunct("?")) {
            if (acceptWord("none")) {
                in.dflt = ReadDefault::None;
            } else {
                in.dflt = ReadDefault::Value;
                in.num = expectNumber();
            }
        } else if (acceptPunct("!")) {
            in.dflt = ReadDefault::OrWhenZero;
            in.num = expectNumber();
        }
    }
    // A read: source '.' attribute [default]. Base reads are none when absent unless told.
    VInstr read(std::string_view source) {
        VInstr in{.op = VOp::Read};
        if (source == "carrier") in.source = Source::Carrier;
        else if (source == "ship") in.source = Source::Ship;
        else if (source == "charge") in.source = Source::Charge;
        else if (source == "base") in.source = Source::CarrierBase;
        else if (source == "shipBase") in.source = Source::ShipBase;
        else fail("unknown value source '" + std::string(source) + "'");
        // Has to come before readDefault(), so that a default written in the table, as in
        // "base.a?1", replaces this one.
        if (in.source == Source::CarrierBase || in.source == Source::ShipBase) in.dflt = ReadDefault::None;
        expectPunct(".");
        in.attr = expectAttribute();
        readDefault(in);
        return in;
    }
    bool isReadSource(std::string_view w) const {
        return (w == "carrier" || w == "ship" || w == "charge" || w == "base" || w == "shipBase") && isPunct(".", 1);
    }
    void atom() {
        // Every path through this method leaves one more value on the stack, which the operator
        // counts of the levels above depend on. The reference stays valid after next(), since
        // toks_ is not changed once the constructor is done.
        const Token& tok = peek();
        if (tok.kind == Tok::Number) {
            emit(VInstr{.op = VOp::Const, .num = next().number}, 0);
            return;
        }
        if (acceptPunct("(")) {
            orExpr();
            expectPunct(")");
            return;
        }
        if (tok.kind != Tok::Word) fail("expected a value but found " + describe(tok));
        std::string_view w = tok.text;
        if (isReadSource(w)) {
            next();
            emit(read(w), 0);
            return;
        }
        next();
        if (w == "none") return emitOp(VOp::None, 0);
        if (w == "level") return emitOp(VOp::Level, 0);
        if (w == "levelIfSkill") return emitOp(VOp::LevelIfSkill, 0);
        if (w == "squadron") return emitOp(VOp::Squadron, 0);
        if (w == "range") return emitOp(VOp::Range, 0);
        if (w == "resistance") return emitOp(VOp::Resistance, 0);
        if (w == "hasCharge") return emitOp(VOp::HasCharge, 0);
        if (w == "projected") return emit(VInstr{.op = VOp::Context, .mask = CtxProjected}, 0);
        if (w == "ctx") return emit(VInstr{.op = VOp::Context, .mask = contextWords()}, 0);
        if (w == "charLevel") {
            expectPunct("(");
            std::uint32_t n = nameIndex(expectString("a skill name"), false);
            expectPunct(")");
            return emit(VInstr{.op = VOp::CharLevel, .name = n}, 0);
        }
        // The skill name follows directly here, without the parentheses that charLevel and skill
        // require.
        if (w == "shipNeeds") return emit(VInstr{.op = VOp::ShipNeeds, .name = nameIndex(expectString("a skill name"), false)}, 0);
        if (w == "skill") {
            expectPunct("(");
            VInstr in{.op = VOp::SkillAttr, .name = nameIndex(expectString("a skill name"), false)};
            expectPunct(")");
            expectPunct(".");
            in.attr = expectAttribute();
            readDefault(in);
            return emit(in, 0);
        }
        if (w == "rangeFactor") {
            expectPunct("(");
            VInstr in{.op = VOp::RangeFactor};
            in.attr = expectAttribute();
            expectPunct(",");
            in.attr2 = expectAttribute();
            expectPunct(")");
            return emit(in, 0);
        }
        if (w == "has") {
            expectPunct("(");
            std::string_view source = expectWord("a value source");
            VInstr in = read(source);
            if (in.dflt != ReadDefault::None && in.num != 0.0) fail("has() takes a read without default");
            // Parses the argument as an ordinary read, then swaps only the operation, so the
            // source and the attribute are kept.
            in.op = VOp::HasRead;
            expectPunct(")");
            return emit(in, 0);
        }
        // The three operands are emitted in the order written and then reduced to one, so this
        // needs two more stack slots than are in use before it. Each operand may be a full
        // expression, since it starts again at orExpr().
        if (w == "pick") {
            expectPunct("(");
            orExpr();
            expectPunct(",");
            orExpr();
            expectPunct(",");
            orExpr();
            expectPunct(")");
            return emitOp(VOp::Pick, 3);
        }
        fail("unknown word '" + std::string(w) + "' in a value");
    }

    // ------------------------------------------------------------ filters
    ExprRef filter(Part defaultPart) {
        // Works like expression(), but writes to the separate filters array and insists on
        // surrounding parentheses. The part set here applies to each condition that does not name
        // its own, so it has to be set before fOr() runs.
        auto begin = static_cast<std::uint32_t>(t_.filters.size());
        defaultPart_ = defaultPart;
        depth_ = maxDepth_ = 0;
        expectPunct("(");
        fOr();
        expectPunct(")");
        if (maxDepth_ > kMaxStack) fail("filter too deep");
        return {begin, static_cast<std::uint32_t>(t_.filters.size())};
    }
    // Each filter instruction leaves one result, so only the pops vary: And at depth 2 leaves 1.
    void femit(FInstr in, int pops) {
        depth_ = depth_ - static_cast<std::size_t>(pops) + 1;
        maxDepth_ = std::max(maxDepth_, depth_);
        t_.filters.push_back(in);
    }
    void fOr() {
        fAnd();
        while (acceptWord("or")) {
            fAnd();
            femit(FInstr{.op = FOp::Or}, 2);
        }
    }
    void fAnd() {
        fNot();
        while (acceptWord("and")) {
            fNot();
            femit(FInstr{.op = FOp::And}, 2);
        }
    }
    void fNot() {
        if (acceptWord("not")) {
            fNot();
            femit(FInstr{.op = FOp::Not}, 1);
            return;
        }
        fAtom();
    }
    // "@" sets a flag and leaves attr untouched, so whoever reads the instruction has to check
    // opAttr first.
    void filterAttr(FInstr& in) {
        if (acceptPunct("@")) {
            in.opAttr = true;
            return;
        }
        in.attr = attribute(expectWord("an attribute name or @"));
    }
    void fAtom() {
        if (acceptPunct("(")) {
            fOr();
            expectPunct(")");
            return;
        }
        FInstr in{.part = defaultPart_};
        // A comparison such as "volume > 5" is recognized by the punctuation after its first word.
        // A closing parenthesis is excluded, so that the last word in "(all)" is read as a filter
        // word.
        if (isPunct("@") || (peek().kind == Tok::Word && peek(1).kind == Tok::Punct && peek(1).text != ")")) {
            // <attr> <cmp> <number>, unless the word is a filter word
            static constexpr std::array<std::string_view, 8> words{"all", "needs", "group", "has", "baseNonZero",
                                                                   "chargeNeeds", "chargeGroup", "not"};
            // The word list is still needed because "has @" and "baseNonZero @" are also a word
            // followed by punctuation. As a consequence, an attribute with the same name as one of
            // these words cannot start a comparison.
            if (isPunct("@") || std::find(words.begin(), words.end(), peek().text) == words.end()) {
                in.op = FOp::Compare;
                filterAttr(in);
                auto cmp = comparisonOperator();
                if (!cmp) fail("expected a comparison after the attribute in a filter");
                in.cmp = *cmp;
                in.num = expectNumber();
                return femit(in, 0);
            }
        }
        std::string_view w = expectWord("a filter word");
        if (w == "all") {
            in.op = FOp::All;
        } else if (w == "needs" || w == "chargeNeeds") {
            // The charge variants override the default part of the target, so a filter on modules
            // can ask about the loaded charge and the item in the same condition.
            if (w == "chargeNeeds") in.part = Part::Charge;
            // The bare word carrierSkill is a keyword, while an actual skill has to be quoted, so
            // the two cannot be confused.
            if (acceptWord("carrierSkill")) {
                in.op = FOp::NeedsCarrierSkill;
            } else {
                in.op = FOp::NeedsSkill;
                in.name = nameIndex(expectString("a skill name"), false);
            }
        } else if (w == "group" || w == "chargeGroup") {
            if (w == "chargeGroup") in.part = Part::Charge;
            in.op = FOp::InGroup;
            in.name = nameIndex(expectString("a group name"), true);
        } else if (w == "has") {
            in.op = FOp::HasAttr;
            filterAttr(in);
        } else if (w == "baseNonZero") {
            in.op = FOp::BaseNonZero;
            filterAttr(in);
        } else {
            fail("unknown word '" + std::string(w) + "' in a filter");
        }
        femit(in, 0);
    }

    // ------------------------------------------------------------ operations
    void operation();
    void storeOperation();
    void header();

    EffectTable& t_;
    std::string_view file_;
    int lineNo_;
    std::string_view idText_, nameText_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    // Stack depth of the program being emitted, shared by expression() and filter(). Both reset
    // it, so one must finish before the other starts.
    std::size_t depth_ = 0;
    std::size_t maxDepth_ = 0;
    Part defaultPart_ = Part::Item;
    // Filled in step by step and moved into the table at the end of parseLine(), after which the
    // parser must not be used again.
    EffectLine line_;
};

// Splits the rest of the line from left to right, skipping blanks. The kind of token is decided by
// its first character, with a dot counted as part of a number only when a digit follows; this
// keeps the dot in "ship.a" separate while ".5" is a number.
void Parser::tokenize(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '"') {
            // There is no escape for a quote, so a text ends at the next one. An empty text is a
            // valid token.
            std::size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos) fail("a text without its closing quote");
            toks_.push_back({Tok::String, s.substr(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            // A number directly followed by letters is a word (an identifier such as 3D...).
            if (i < s.size() && (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                fail("'" + std::string(s.substr(start, i - start + 1)) + "...' is neither a number nor a word");
            double v = 0.0;
            // The run of digits and dots must be consumed completely. For "1.2.3" the conversion
            // stops at the second dot, so the end pointer does not match and the number is
            // refused.
            auto r = std::from_chars(s.data() + start, s.data() + i, v);
            if (r.ec != std::errc() || r.ptr != s.data() + i) fail("bad number '" + std::string(s.substr(start, i - start)) + "'");
            toks_.push_back({Tok::Number, s.substr(start, i - start), v});
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            // A "$" is accepted only as the first character of a word, which is enough for
            // "$attr".
            std::size_t start = i++;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            toks_.push_back({Tok::Word, s.substr(start, i - start)});
            continue;
        }
        static constexpr std::array<std::string_view, 4> two{"<=", ">=", "==", "!="};
        bool matched = false;
        // Pairs are tried before single characters; otherwise "<=" would split into "<" and "="
        // and comparisonOperator() would not find it.
        for (std::string_view p : two) {
            if (s.substr(i, 2) == p) {
                toks_.push_back({Tok::Punct, s.substr(i, 2)});
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (std::string_view("|;,().*/+-<>?!=@").find(c) == std::string_view::npos)
            fail(std::string("unexpected character '") + c + "'");
        toks_.push_back({Tok::Punct, s.substr(i, 1)});
        ++i;
    }
    // peek() and next() rely on this last token to stay within bounds, so it is added even when
    // the rest of the line is empty.
    toks_.push_back({Tok::End, {}});
}

void Parser::header() {
    int id = 0;
    // The whole field has to be a positive integer: "12a" leaves characters over, a number too
    // large for an int sets an error, and 0 falls below the minimum.
    auto r = std::from_chars(idText_.data(), idText_.data() + idText_.size(), id);
    if (r.ec != std::errc() || r.ptr != idText_.data() + idText_.size() || id < 1)
        fail("a line begins with the effect identifier, not '" + std::string(idText_) + "'");
    line_.id = id;
    // A line that goes straight from the identifier to "|" would otherwise take the bar as its
    // name.
    if (nameText_.empty() || nameText_ == "|") fail("the effect name is missing");
    line_.name = std::string(nameText_);
    std::string_view rt = expectWord("the run time");
    if (rt == "early") line_.runTime = RunTime::Early;
    else if (rt == "normal") line_.runTime = RunTime::Normal;
    else if (rt == "late") line_.runTime = RunTime::Late;
    else fail("unknown run time '" + std::string(rt) + "'");
    // A single "-" stands for an empty type list; leaving the list out altogether is an error.
    if (!acceptPunct("-")) {
        do {
            std::string_view w = expectWord("a type word");
            if (std::find(kTypeWords.begin(), kTypeWords.end(), w) == kTypeWords.end())
                fail("unknown type word '" + std::string(w) + "'");
            line_.types.emplace_back(w);
        } while (acceptPunct(","));
    }
    // Settings may come in any order up to the bar. If the bar is missing, expectWord() meets the
    // End token and throws, so the loop cannot run forever.
    while (!isPunct("|")) {
        std::string_view w = expectWord("a setting or \"|\"");
        if (w == "damage") {
            line_.dealsDamage = true;
        } else if (w == "grouped") {
            line_.grouped = true;
        } else if (w == "charges") {
            line_.hasCharges = true;
        } else if (w == "classmethod") {
            line_.classMethod = true;
        } else if (w == "prefix" || w == "attr") {
            expectPunct("=");
            std::string value(expectWord("an attribute name"));
            // Called only for its check; the key is dropped and the line keeps the text, which
            // expectAttribute() turns into a key when "$attr" is used.
            attribute(value);
            (w == "prefix" ? line_.prefix : line_.attr) = value;
        } else if (w == "display") {
            expectPunct("=");
            line_.displayName = std::string(expectString("the display name"));
        } else if (w == "runtime") {
            expectPunct("=");
            if (!acceptWord("late")) fail("runtime= takes late");
            line_.setsLowercaseRuntimeLate = true;
        } else {
            fail("unknown setting '" + std::string(w) + "'");
        }
    }
    expectPunct("|");
}

void Parser::storeOperation() {
    // Reads target, filter, verb, attributes, "by" or "to", value and modifiers in that order into
    // one operation, which serves as the pattern for the copies made at the end.
    Operation op;
    std::string_view target = expectWord("a target");
    // Conditions look at the item unless told otherwise. Only the "charges" target switches this
    // to the charge; "moduleCharges" keeps the item.
    Part defaultPart = Part::Item;
    if (target == "ship") op.target = Target::Ship;
    else if (target == "carrier") op.target = Target::Carrier;
    else if (target == "charge") op.target = Target::CarrierCharge;
    else if (target == "extra") op.target = Target::FitExtra;
    else if (target == "modules") op.target = Target::Modules;
    else if (target == "charges") op.target = Target::Charges, defaultPart = Part::Charge;
    else if (target == "moduleCharges") op.target = Target::ModuleCharges;
    else if (target == "drones") op.target = Target::Drones;
    else if (target == "fighters") op.target = Target::Fighters;
    else if (target == "implants") op.target = Target::Implants;
    else if (target == "boosters") op.target = Target::Boosters;
    else fail("unknown word '" + std::string(target) + "' where an operation begins");
    // Depends on the order of the Target enumerators: those from Modules on address many items and
    // require a filter, those before it address a single store and take none. A new enumerator
    // must be placed on the proper side.
    if (op.target >= Target::Modules) op.filter = filter(defaultPart);

    std::string_view verb = expectWord("an operation");
    const char* joiner = "by";
    if (verb == "boost") op.kind = OpKind::Boost;
    else if (verb == "multiply") op.kind = OpKind::Multiply;
    else if (verb == "increase") op.kind = OpKind::Increase;
    else if (verb == "force") op.kind = OpKind::Force, joiner = "to";
    else if (verb == "preassign") op.kind = OpKind::PreAssign, joiner = "to";
    else if (verb == "set") op.kind = OpKind::Set, joiner = "to";
    else fail("unknown operation '" + std::string(verb) + "'");
    if (op.kind == OpKind::Set && op.target >= Target::Modules) fail("set takes a single store as target");

    std::vector<AttrKey> attrs;
    do attrs.push_back(expectAttribute());
    while (acceptPunct(","));
    if (!acceptWord(joiner)) fail(std::string("expected \"") + joiner + "\" but found " + describe(peek()));
    // The expression ends at the first token that cannot continue it, which is why modifiers may
    // follow with no separator.
    op.value = expression();

    bool stackGiven = false, skillGiven = false, positionGiven = false;
    while (peek().kind != Tok::End && !isPunct(";")) {
        std::string_view m = expectWord("a modifier");
        if (m == "lvl" || m == "lvlIn") {
            // lvl and lvlIn share one flag, because an operation has room for a single skill. The
            // other flags guard the stacking and position fields in the same way.
            if (skillGiven) fail("two skills on one operation");
            skillGiven = true;
            if (m == "lvlIn") op.skillOnlyIn = contextWords();
            op.skill = nameIndex(expectString("a skill name"), false);
        } else if (m == "stack" || m == "stackUnless") {
            if (stackGiven) fail("two stacking modifiers on one operation");
            stackGiven = true;
            if (op.kind != OpKind::Boost && op.kind != OpKind::Multiply) fail("only boost and multiply stack");
            if (m == "stackUnless") {
                op.stack = StackMode::UnlessContext;
                op.stackUnless = contextWords();
            } else {
                op.stack = StackMode::Always;
                if (acceptPunct("(")) {
                    std::string_view g = expectWord("a penalty group");
                    if (std::find(kPenaltyGroups.begin(), kPenaltyGroups.end(), g) == kPenaltyGroups.end())
                        fail("unknown penalty group '" + std::string(g) + "'");
                    op.penaltyGroup = penaltyGroupKey(g);
                    expectPunct(")");
                }
            }
        } else if (m == "unless") {
            // Turns a preceding "stack" into the conditional form while keeping its penalty group,
            // as in "stack(postMul) unless (ship)". It changes the mode, so a second "unless", or
            // one after stackUnless, fails this test.
            if (op.stack != StackMode::Always) fail("unless follows stack");
            op.stack = StackMode::UnlessContext;
            op.stackUnless = contextWords();
        } else if (m == "pre" || m == "post") {
            if (op.kind != OpKind::Increase) fail("pre and post go with increase");
            if (positionGiven) fail("two positions on one operation");
            positionGiven = true;
            op.position = m == "pre" ? IncreasePosition::Pre : IncreasePosition::Post;
        } else if (m == "noeffect") {
            op.withEffect = false;
        } else {
            fail("unknown modifier '" + std::string(m) + "'");
        }
    }
    // One operation is stored per attribute, and all of them refer to the same filter and value
    // ranges. "ship boost a, b by 5" yields two operations but a single Const instruction, so
    // these ranges must be treated as shared.
    for (AttrKey a : attrs) {
        op.attr = a;
        t_.ops.push_back(op);
    }
}

void Parser::operation() {
    // The special words are tried first, and anything else is taken as a target by
    // storeOperation(). Operands go into value, value2 and so on in the order written, with commas
    // between them, which end an expression because no operator matches them.
    Operation op;
    if (acceptWord("when")) {
        op.kind = OpKind::Guard;
        op.value = expression();
    } else if (acceptWord("reload")) {
        op.kind = OpKind::Reload;
        op.value = expression();
    } else if (acceptWord("forceReload")) {
        op.kind = OpKind::ForceReload;
    } else if (acceptWord("commandBonus")) {
        op.kind = OpKind::CommandBonus;
        op.value = expression();
        expectPunct(",");
        op.value2 = expression();
    } else if (acceptWord("drain")) {
        op.kind = OpKind::Drain;
        op.value = expression();
        expectPunct(",");
        op.value2 = expression();
        expectPunct(",");
        op.value3 = expression();
        // The fourth operand of drain is optional; without it value4 keeps its initial state.
        if (acceptPunct(",")) op.value4 = expression();
    } else if (acceptWord("ecm")) {
        op.kind = OpKind::Ecm;
        op.value = expression();
    } else if (acceptWord("repair")) {
        op.kind = OpKind::Repair;
        std::string_view list = expectWord("a repair list");
        if (list == "armor") op.repairList = RepairList::Armor;
        else if (list == "armorPreSpool") op.repairList = RepairList::ArmorPreSpool;
        else if (list == "armorFullSpool") op.repairList = RepairList::ArmorFullSpool;
        else if (list == "shield") op.repairList = RepairList::Shield;
        else if (list == "hull") op.repairList = RepairList::Hull;
        else fail("unknown repair list '" + std::string(list) + "'");
        expectPunct(",");
        op.value = expression();
        expectPunct(",");
        op.value2 = expression();
    } else {
        // Returns at once because storeOperation() has already appended its operations, possibly
        // several, and has read up to the ";" or the end itself.
        storeOperation();
        return;
    }
    if (peek().kind != Tok::End && !isPunct(";")) fail("unexpected " + describe(peek()) + " after the operation");
    t_.ops.push_back(op);
}

void Parser::parseLine() {
    line_.file = std::string(file_);
    line_.lineNo = lineNo_;
    header();
    // Recorded before any operation is parsed, so the difference taken at the end counts just this
    // line's operations. They are contiguous because lines are parsed one at a time.
    line_.firstOp = static_cast<std::uint32_t>(t_.ops.size());
    // none, fn and as count as handlers only when nothing follows them, which the look at the End
    // token checks. Otherwise the line is read as a list of operations.
    if (isWord("none") && peek(1).kind == Tok::End) {
        line_.handler = HandlerKind::None;
        next();
    } else if (isWord("fn") && peek(1).kind == Tok::End) {
        line_.handler = HandlerKind::Function;
        next();
    } else if (isWord("as") && peek(1).kind == Tok::Number && peek(2).kind == Tok::End) {
        next();
        // Only the number is noted here. The line it refers to may come later or from another
        // source, so parseEffectTable() resolves it once everything has been read.
        line_.asID = static_cast<int>(next().number);
    } else {
        if (peek().kind == Tok::End) fail("a line without handler");
        do operation();
        while (acceptPunct(";"));
        if (peek().kind != Tok::End) fail("unexpected " + describe(peek()));
    }
    line_.opCount = static_cast<std::uint32_t>(t_.ops.size()) - line_.firstOp;
    t_.lines.push_back(std::move(line_));
}

}  // namespace

EffectTable parseEffectTable(std::span<const TableSource> sources) {
    EffectTable table;
    for (const TableSource& source : sources) {
        std::string_view text = source.text;
        int lineNo = 0;
        std::string logical;
        int logicalStart = 0;
        std::size_t pos = 0;
        // Using <= gives the last line its turn even without a newline at its end. When a newline
        // does end the text, one extra empty line is processed, and then pos exceeds the size and
        // the loop stops.
        while (pos <= text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view raw = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            // Drop a comment, outside quoted texts.
            bool quoted = false;
            // The comment is cut before the test for a trailing backslash, so a continued line may
            // carry a comment after its backslash. Quotes are tracked per physical line, which
            // keeps a "#" inside a quoted text.
            std::size_t cut = raw.size();
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '"') quoted = !quoted;
                if (raw[i] == '#' && !quoted) {
                    cut = i;
                    break;
                }
            }
            raw = raw.substr(0, cut);
            while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
            // Errors anywhere in a continued line are reported with the number of its first
            // physical line. A joined line is non-empty from the first piece on, thanks to the
            // blank appended below, which also keeps words at the joint apart.
            if (logical.empty()) logicalStart = lineNo;
            bool continues = !raw.empty() && raw.back() == '\\';
            if (continues) raw.remove_suffix(1);
            logical.append(raw);
            logical.push_back(' ');
            // A backslash on the very last line has nothing to join, so the line is parsed as it
            // stands instead of being dropped.
            if (continues && pos <= text.size()) continue;
            if (logical.find_first_not_of(" \t") != std::string::npos) {
                // The tokens refer to the buffer, so it may be cleared only after parseLine() has
                // returned.
                Parser(table, source.file, logicalStart, logical).parseLine();
            }
            logical.clear();
        }
    }

    // Identifiers: each once; "as" lines take the operations of their line.
    for (std::size_t i = 0; i < table.lines.size(); ++i) table.index.emplace_back(table.lines[i].id, i);
    // Must happen before the first find(). The sort also brings equal identifiers next to each
    // other, from whichever source they come, so comparing neighbours is enough to find
    // duplicates.
    std::sort(table.index.begin(), table.index.end());
    for (std::size_t i = 1; i < table.index.size(); ++i) {
        if (table.index[i].first == table.index[i - 1].first) {
            // The higher position belongs to the line read later, so the error points at the
            // repetition and not at the first definition.
            const EffectLine& dup = table.lines[std::max(table.index[i].second, table.index[i - 1].second)];
            throw TableError(dup.file, dup.lineNo, "effect " + std::to_string(dup.id) + " is defined twice");
        }
    }
    for (EffectLine& line : table.lines) {
        if (!line.asID) continue;
        const EffectLine* other = table.find(*line.asID);
        if (!other) throw TableError(line.file, line.lineNo, "as " + std::to_string(*line.asID) + ": no such effect");
        // Refusing chains makes the result independent of the order in which lines are visited. It
        // also catches a line that names itself, since it then finds its own asID.
        if (other->asID) throw TableError(line.file, line.lineNo, "as " + std::to_string(*line.asID) + ": that line is an as line too");
        // Both lines now share one range of operations; the name, types and settings stay those of
        // the "as" line. Any "$attr" in the shared operations was already replaced with the other
        // line's attribute.
        line.handler = other->handler;
        line.firstOp = other->firstOp;
        line.opCount = other->opCount;
    }
    return table;
}

namespace {
EffectTable& builtinTable() {
    // Parsed on the first call, with concurrent first callers waiting for it to finish. If parsing
    // throws, the variable stays uninitialized and the next call tries again.
    static EffectTable table = parseEffectTable(embeddedTableSources());
    return table;
}
}  // namespace

const EffectTable& builtinEffectTable() { return builtinTable(); }

// Changes the same table that builtinEffectTable() hands out, so references obtained earlier see
// the new ids. It parses the table first if nobody has asked for it yet.
void resolveBuiltinTableNames(const std::function<std::optional<int>(std::string_view)>& skillID,
                              const std::function<std::optional<int>(std::string_view)>& groupID) {
    builtinTable().resolveNames(skillID, groupID);
}

}  // namespace morvast::effects

#include "service/copyFormats.h"

#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/port/port.h"
#include "tests/service/port/portFixture.h"

#include <gtest/gtest.h>

namespace altrix::service::copyformat {
namespace {

using nlohmann::json;

TEST(CopyFormats, DefaultsAndStoredChoices) {
    const Options defaults = defaultOptions();
    const Options expected = {{Eft, {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}}},
                              {MultiBuy, {{1, false}, {2, true}, {3, true}, {4, false}, {5, false}}},
                              {Dna, {{1, true}}}};
    EXPECT_EQ(defaults, expected);
    EXPECT_EQ(optionsFromJson(optionsJson(defaults)), defaults);

    struct Case {
        json stored;
        Options options;
    };
    Options dnaOff = defaults;
    dnaOff[Dna][1] = false;
    Options mixed = defaults;
    mixed[Eft][4] = false;
    const std::vector<Case> cases = {
        {json(3), defaults},  // an older plain integer
        {json(), defaults},
        {json::object(), defaults},
        {json{{"2", {{"1", false}}}}, dnaOff},
        // Missing and malformed entries keep their default.
        {json{{"0", {{"4", false}, {"3", "yes"}}}, {"4", 7}}, mixed},
    };
    for (const auto& c : cases) EXPECT_EQ(optionsFromJson(c.stored), c.options) << c.stored.dump();

    const std::vector<std::pair<json, int>> formats = {
        {json(0), Eft}, {json(2), Dna}, {json(4), MultiBuy}, {json(6), FitStats}, {json(1), Eft}, {json(9), Eft},
        {json("2"), Eft}, {json(), Eft}};
    for (const auto& [stored, format] : formats) EXPECT_EQ(chosenFormat(stored), format) << stored.dump();

    std::vector<std::string> labels;
    for (const auto& button : formatButtons()) labels.push_back(button.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"EFT", "MultiBuy", "ESI", "DNA", "EFS", "Stats"}));
}

class CopyFormatsFit : public test::PortGameDataTest {};

TEST_F(CopyFormatsFit, EachFormatWritesTheFitWithItsOptions) {
    auto saved = Port::importFitFromBuffer("[Rifter, Copied]\n\nDamage Control II\n\n\n200mm AutoCannon II, EMP S\n");
    ASSERT_EQ(saved.fits.size(), 1u);
    auto fit = saved.fits.front();
    Fit::getInstance().recalc(fit);
    auto text = [&](int format, const Options& options) {
        std::string out;
        writeFit(format, fit, options, [&out](const std::string& written) { out = written; });
        return out;
    };
    Options options = defaultOptions();
    EXPECT_TRUE(text(Eft, options).starts_with("[Rifter, Copied]"));
    EXPECT_NE(text(Eft, options).find("200mm AutoCannon II, EMP S"), std::string::npos);
    options[Eft][3] = false;  // without loaded charges
    EXPECT_EQ(text(Eft, options).find(", EMP S"), std::string::npos);

    const auto dna = text(Dna, options);
    EXPECT_NE(dna.find("587:"), std::string::npos) << dna;
    EXPECT_TRUE(dna.starts_with("<url=fitting:")) << dna;
    options[Dna][1] = false;
    EXPECT_TRUE(text(Dna, options).starts_with("587:")) << text(Dna, options);

    // ESI never carries the loaded charges, whatever the EFT boxes say.
    options[Eft][3] = true;
    const auto esi = json::parse(text(Esi, options));
    EXPECT_EQ(esi["ship_type_id"], 587);
    for (const auto& item : esi["items"]) EXPECT_NE(item["type_id"], 185) << item.dump();

    EXPECT_NE(text(MultiBuy, options).find("Damage Control II"), std::string::npos);
    EXPECT_FALSE(text(FitStats, options).empty());
    EXPECT_NE(text(Xml, options).find("<fitting name=\"Copied\">"), std::string::npos);
}

}  // namespace
}  // namespace altrix::service::copyformat

/*
 * Guards the engine's enumerations: the integers behind them, the checked way back from an
 * integer, the order of module states, and the texts for names and operators. toInt and fromInt
 * are tested as the two directions of one mapping.
 */
#include "morvast/const.h"

#include <gtest/gtest.h>

using namespace morvast;

namespace {

TEST(EngineEnumerations, StoredValuesAreFixed) {
    // These values are stored in saved data; they must never change.
    struct Case {
        int value;
        int expected;
    };
    // The rows are samples, not a full list of enumerators; a failure prints the row's index.
    const std::vector<Case> cases{
        {toInt(FittingModuleState::OFFLINE), -1}, {toInt(FittingModuleState::ONLINE), 0},
        {toInt(FittingModuleState::ACTIVE), 1},   {toInt(FittingModuleState::OVERHEATED), 2},
        {toInt(FittingSlot::LOW), 1},             {toInt(FittingSlot::SERVICE), 8},
        {toInt(FittingSlot::F_LIGHT), 10},        {toInt(FittingSlot::FS_HEAVY), 15},
        {toInt(SpoolType::SPOOL_SCALE), 0},       {toInt(SpoolType::CYCLES), 3},
        {toInt(ImplantLocation::CHARACTER), 1},   {toInt(FitSystemSecurity::WSPACE), 3},
        {toInt(Operator::FORCE), 4},              {toInt(CalcType::COMMAND), 2},
        {toInt(FittingHardpoint::TURRET), 2},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].value, cases[i].expected) << i;
}

TEST(EngineEnumerations, ConversionFromIntegers) {
    // 9 lies in the gap between SERVICE (8) and F_LIGHT (10), so checking only the lowest and
    // highest value would not reject it.
    EXPECT_EQ(fromInt<FittingSlot>(9), std::nullopt);
    EXPECT_EQ(fromInt<FittingSlot>(10), FittingSlot::F_LIGHT);
    EXPECT_EQ(fromInt<FittingModuleState>(2), FittingModuleState::OVERHEATED);
    EXPECT_EQ(fromInt<FittingModuleState>(3), std::nullopt);
    EXPECT_EQ(fromInt<FittingModuleState>(-2), std::nullopt);
    EXPECT_EQ(fromInt<FitSystemSecurity>(4), std::nullopt);
}

TEST(EngineEnumerations, ModuleStatesAreOrdered) {
    // States can be compared directly because their numbers rise from -1 for OFFLINE to 2 for
    // OVERHEATED.
    EXPECT_LT(FittingModuleState::OFFLINE, FittingModuleState::ONLINE);
    EXPECT_LT(FittingModuleState::ONLINE, FittingModuleState::ACTIVE);
    EXPECT_GT(*fromInt<FittingModuleState>(2), FittingModuleState::ACTIVE);
    EXPECT_GE(FittingModuleState::OVERHEATED, FittingModuleState::ONLINE);
}

TEST(EngineEnumerations, NamesAndSymbols) {
    EXPECT_EQ(enumName(CalcType::PROJECTED), "PROJECTED");
    EXPECT_EQ(enumName(FittingSlot::FS_SUPPORT), "FS_SUPPORT");
    EXPECT_EQ(operatorSymbol(Operator::PREASSIGN), "=");
    EXPECT_EQ(operatorSymbol(Operator::MULTIPLY), "*");
    EXPECT_EQ(operatorSymbol(Operator::POSTINCREASE), "+");
    // The comparison is by bytes, so the returned text must use the same encoding as this literal.
    EXPECT_EQ(operatorSymbol(Operator::FORCE), "\u2263");
}

}  // namespace

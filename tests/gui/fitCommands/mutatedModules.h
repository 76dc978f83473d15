#pragma once
// The items of tests/fixtures/gamedata/mutatedModules.json: a cruiser with two medium slots,
// shield extender 9410 (cpu 20, capacityBonus 1000, signatureRadiusAdd -10), its mutated result
// 9411 and mutaplasmid 9420 (capacityBonus x0.8..1.2 once rounded, cpu x0.9..1.3,
// signatureRadiusAdd x0.8..1.2).
namespace mutatedModules {
inline constexpr int kCruiser = 9401, kExtender = 9410, kMutatedExtender = 9411, kMutaplasmid = 9420;
}  // namespace mutatedModules

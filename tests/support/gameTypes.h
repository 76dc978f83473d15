#pragma once
// Identifiers of game types, attributes and fighter abilities that many tests name: the real
// game's, which the fixture databases use too.

inline constexpr int kRifter = 587, kVexor = 626, kMegathron = 641, kHammerhead = 2183, kThanatos = 23911,
                     kFirbolg = 23059, kAstrahus = 35832;
inline constexpr int kAutoCannon200 = 486;  // 200mm AutoCannon I
inline constexpr int kCpu = 50, kMaxRange = 54, kCapacityBonus = 72;
inline constexpr int kFighterMissiles = 6431, kFighterAttack = 6465;

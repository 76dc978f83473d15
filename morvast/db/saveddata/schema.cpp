// The layout of the saved-data database saveddata.db at the newest schema version.
// A new file is created with exactly these tables; files of older versions reach this
// layout through the numbered upgrades (morvast/db/migration.h). The timestamp columns
// `created` and `modified` carry no SQL default: the records that write a row set them
// (local time, "YYYY-MM-DD HH:MM:SS.ffffff").

#include "morvast/db/db.h"

namespace morvast::db {
namespace {

// Describes the saved-data database as SQL text: one entry per table, holding its CREATE TABLE
// statement and then any indexes it needs. Fits are the centre: modules, drones, fighters, cargo
// and boosters point at one through fitID, while implants are tied to their holders through link
// tables. Fits in turn name characters, damage patterns and target profiles that are stored in
// tables of their own. The set is built once, on the first request, and that single object is then
// handed to each caller.
SchemaMeta build() {
    // Each statement says IF NOT EXISTS, so running it on a file that already has the table
    // changes nothing, even when the columns differ. A column added here therefore reaches new
    // files only, and existing files need a matching upgrade. No REFERENCES clause has an ON
    // DELETE action, so deleting a parent row never removes its children; the deleting code has to
    // do that. SQLite accepts a reference to a table not created yet, which is why fits can come
    // before users and characters.
    SchemaMeta meta;

    // Fits and what they hold.
    meta.addTable("fits",
                  "CREATE TABLE IF NOT EXISTS fits (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  ownerID INTEGER REFERENCES users (ID),\n"
                  "  shipID INTEGER NOT NULL,\n"
                  "  name VARCHAR NOT NULL,\n"
                  "  timestamp INTEGER NOT NULL,\n"
                  "  characterID INTEGER REFERENCES characters (ID),\n"
                  "  damagePatternID INTEGER REFERENCES damagePatterns (ID),\n"
                  "  builtinDamagePatternID INTEGER,\n"
                  "  booster BOOLEAN NOT NULL DEFAULT 0,\n"
                  "  targetResistsID INTEGER REFERENCES targetResists (ID),\n"
                  "  builtinTargetResistsID INTEGER,\n"
                  "  modeID INTEGER,\n"
                  "  implantLocation INTEGER NOT NULL,\n"
                  "  notes VARCHAR,\n"
                  "  ignoreRestrictions BOOLEAN DEFAULT 0,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  systemSecurity INTEGER,\n"
                  "  pilotSecurity FLOAT\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_fits_ownerID ON fits (ownerID);\n"
                  "CREATE INDEX IF NOT EXISTS ix_fits_shipID ON fits (shipID);\n"
                  "CREATE INDEX IF NOT EXISTS ix_fits_booster ON fits (booster);");
    // The two CHECKs on state admit -1, 0, 1 and 2 and refuse 3; a NULL state also passes, since
    // SQLite rejects a row only when a check is false. Unlike in drones, itemID may be NULL here,
    // so a row can exist without an item.
    meta.addTable("modules",
                  "CREATE TABLE IF NOT EXISTS modules (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  itemID INTEGER,\n"
                  "  baseItemID INTEGER,\n"
                  "  mutaplasmidID INTEGER,\n"
                  "  dummySlot INTEGER DEFAULT NULL,\n"
                  "  chargeID INTEGER,\n"
                  "  state INTEGER CHECK (state >= -1) CHECK (state <= 2),\n"
                  "  projected BOOLEAN NOT NULL DEFAULT 0,\n"
                  "  position INTEGER,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  spoolType INTEGER,\n"
                  "  spoolAmount FLOAT,\n"
                  "  projectionRange FLOAT,\n"
                  "  CHECK ((\"dummySlot\" = NULL OR \"itemID\" = NULL) AND \"dummySlot\" != \"itemID\")\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_modules_fitID ON modules (fitID);");
    // The key pair allows one value per attribute of a module, so changing a value means updating
    // its row; a second plain insert for the same pair fails. The index on attrID serves searches
    // by attribute alone, which the key cannot, as it is ordered by moduleID first.
    meta.addTable("mutators",
                  "CREATE TABLE IF NOT EXISTS mutators (\n"
                  "  moduleID INTEGER NOT NULL REFERENCES modules (ID),\n"
                  "  attrID INTEGER NOT NULL,\n"
                  "  value FLOAT NOT NULL,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  PRIMARY KEY (moduleID, attrID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_mutators_moduleID ON mutators (moduleID);\n"
                  "CREATE INDEX IF NOT EXISTS ix_mutators_attrID ON mutators (attrID);");
    // The key column is groupID, not ID, and mutatorsDrones refers to it by that name. Here
    // projected has a default but no NOT NULL: leaving it out stores 0, while writing NULL
    // explicitly stores NULL, which a filter such as projected = 0 would miss. The amounts have no
    // default, so each insert must give both, and nothing here keeps amountActive within amount.
    meta.addTable("drones",
                  "CREATE TABLE IF NOT EXISTS drones (\n"
                  "  groupID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  itemID INTEGER NOT NULL,\n"
                  "  baseItemID INTEGER,\n"
                  "  mutaplasmidID INTEGER,\n"
                  "  amount INTEGER NOT NULL,\n"
                  "  amountActive INTEGER NOT NULL,\n"
                  "  projected BOOLEAN DEFAULT 0,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  projectionRange FLOAT,\n"
                  "  position INTEGER\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_drones_fitID ON drones (fitID);");
    // Same shape as mutators, but kept apart because its parent key is drones.groupID: module 5
    // and drone group 5 are unrelated rows, and one shared table could not tell them apart.
    meta.addTable("mutatorsDrones",
                  "CREATE TABLE IF NOT EXISTS mutatorsDrones (\n"
                  "  groupID INTEGER NOT NULL REFERENCES drones (groupID),\n"
                  "  attrID INTEGER NOT NULL,\n"
                  "  value FLOAT NOT NULL,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  PRIMARY KEY (groupID, attrID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_mutatorsDrones_groupID ON mutatorsDrones (groupID);\n"
                  "CREATE INDEX IF NOT EXISTS ix_mutatorsDrones_attrID ON mutatorsDrones (attrID);");
    // Also keyed by groupID, numbered independently of drones. There is no amountActive: a fighter
    // row carries a single active flag, and the switches for its separate effects are in
    // fightersAbilities.
    meta.addTable("fighters",
                  "CREATE TABLE IF NOT EXISTS fighters (\n"
                  "  groupID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  itemID INTEGER NOT NULL,\n"
                  "  active BOOLEAN,\n"
                  "  amount INTEGER NOT NULL,\n"
                  "  projected BOOLEAN DEFAULT 0,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  projectionRange FLOAT,\n"
                  "  position INTEGER\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_fighters_fitID ON fighters (fitID);");
    // One row per effect of a fighter row, so each effect can be on or off independently. An
    // insert that leaves out active stores the effect as off.
    meta.addTable("fightersAbilities",
                  "CREATE TABLE IF NOT EXISTS fightersAbilities (\n"
                  "  groupID INTEGER NOT NULL REFERENCES fighters (groupID),\n"
                  "  effectID INTEGER NOT NULL,\n"
                  "  active BOOLEAN DEFAULT 0,\n"
                  "  PRIMARY KEY (groupID, effectID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_fightersAbilities_groupID ON fightersAbilities (groupID);");
    // itemID is not part of a key, so the same item may appear in several rows of one fit; whoever
    // wants a total must add up their amounts.
    meta.addTable("cargo",
                  "CREATE TABLE IF NOT EXISTS cargo (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  itemID INTEGER NOT NULL,\n"
                  "  amount INTEGER NOT NULL,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_cargo_fitID ON cargo (fitID);");
    // Rows here are items held by a fit, and differ from the booster flag in fits and from the
    // fits named in commandFits.
    meta.addTable("boosters",
                  "CREATE TABLE IF NOT EXISTS boosters (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  itemID INTEGER,\n"
                  "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  active BOOLEAN,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_boosters_fitID ON boosters (fitID);");
    // boosterID points at boosters.ID here, whereas the column of the same name in commandFits
    // points at fits.ID; the two must not be joined. Effects start switched off unless the insert
    // says otherwise.
    meta.addTable("boosterSideEffects",
                  "CREATE TABLE IF NOT EXISTS boosterSideEffects (\n"
                  "  boosterID INTEGER NOT NULL REFERENCES boosters (ID),\n"
                  "  effectID INTEGER NOT NULL,\n"
                  "  active BOOLEAN DEFAULT 0,\n"
                  "  PRIMARY KEY (boosterID, effectID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_boosterSideEffects_boosterID ON boosterSideEffects (boosterID);");
    // An implant row does not say who holds it. That is recorded in fitImplants, charImplants or
    // implantSetMap, so removing a holder involves both the link row and the implant row.
    meta.addTable("implants",
                  "CREATE TABLE IF NOT EXISTS implants (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  itemID INTEGER,\n"
                  "  active BOOLEAN,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");");
    // With implantID alone as the key, an implant belongs to at most one fit, while a fit may have
    // many. If implant 12 is linked to fit 3, linking it to fit 4 as well is refused; a second fit
    // needs its own implant row. Each link table enforces this only for itself, not across the
    // three.
    meta.addTable("fitImplants",
                  "CREATE TABLE IF NOT EXISTS fitImplants (\n"
                  "  fitID INTEGER REFERENCES fits (ID),\n"
                  "  implantID INTEGER NOT NULL PRIMARY KEY REFERENCES implants (ID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_fitImplants_fitID ON fitImplants (fitID);");
    // Same rule for characters: one holder per implant, many implants per character.
    meta.addTable("charImplants",
                  "CREATE TABLE IF NOT EXISTS charImplants (\n"
                  "  charID INTEGER REFERENCES characters (ID),\n"
                  "  implantID INTEGER NOT NULL PRIMARY KEY REFERENCES implants (ID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_charImplants_charID ON charImplants (charID);");
    // Same rule for implant sets, so giving a set's implants to a fit under this layout takes new
    // implant rows rather than shared ones.
    meta.addTable("implantSetMap",
                  "CREATE TABLE IF NOT EXISTS implantSetMap (\n"
                  "  setID INTEGER REFERENCES implantSets (ID),\n"
                  "  implantID INTEGER NOT NULL PRIMARY KEY REFERENCES implants (ID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_implantSetMap_setID ON implantSetMap (setID);");
    // The pair is directed and unique: fit 7 projected onto fit 9 is the row (7, 9), and (9, 7) is
    // a different row. Projecting the same fit three times cannot be three rows, so it has to be
    // one row with amount 3. Both ends are fits, so removing a fit means clearing rows where it is
    // the source and rows where it is the victim.
    meta.addTable("projectedFits",
                  "CREATE TABLE IF NOT EXISTS projectedFits (\n"
                  "  sourceID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  victimID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  amount INTEGER NOT NULL DEFAULT 1,\n"
                  "  active BOOLEAN NOT NULL DEFAULT 1,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  projectionRange FLOAT,\n"
                  "  PRIMARY KEY (sourceID, victimID)\n"
                  ");");
    // Links a boosting fit to the fit it boosts, again one directed row per pair. There is no
    // amount column, so a link is only active or inactive.
    meta.addTable("commandFits",
                  "CREATE TABLE IF NOT EXISTS commandFits (\n"
                  "  boosterID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  boostedID INTEGER NOT NULL REFERENCES fits (ID),\n"
                  "  active BOOLEAN NOT NULL DEFAULT 1,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  PRIMARY KEY (boosterID, boostedID)\n"
                  ");");

    // Characters and sign-on.
    meta.addTable("characters",
                  "CREATE TABLE IF NOT EXISTS characters (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  name VARCHAR NOT NULL,\n"
                  "  defaultLevel INTEGER,\n"
                  "  alphaCloneID INTEGER,\n"
                  "  ownerID INTEGER REFERENCES users (ID),\n"
                  "  secStatus FLOAT DEFAULT 0.0,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");");
    // One row per skill of a character. The odd column name _Skill__level is part of the stored
    // layout, so queries must spell it exactly so, and renaming it here would not rename it in
    // existing files.
    meta.addTable("characterSkills",
                  "CREATE TABLE IF NOT EXISTS characterSkills (\n"
                  "  characterID INTEGER NOT NULL REFERENCES characters (ID),\n"
                  "  itemID INTEGER NOT NULL,\n"
                  "  _Skill__level INTEGER,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  PRIMARY KEY (characterID, itemID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_characterSkills_characterID ON characterSkills (characterID);");
    // Both UNIQUE rules are scoped by client and server, so the same characterID may be stored
    // again under another client or server, but not twice under the same two. characterID has no
    // REFERENCES here: it is not a row of characters, and ssoCharacterMap makes that connection.
    // Storing a sign-on again must update the existing row or the constraint fails.
    meta.addTable("ssoCharacter",
                  "CREATE TABLE IF NOT EXISTS ssoCharacter (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  client VARCHAR NOT NULL,\n"
                  "  characterID INTEGER NOT NULL,\n"
                  "  characterName VARCHAR NOT NULL,\n"
                  "  server VARCHAR NOT NULL,\n"
                  "  refreshToken VARCHAR NOT NULL,\n"
                  "  accessToken VARCHAR NOT NULL,\n"
                  "  accessTokenExpires DATETIME NOT NULL,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  CONSTRAINT uix_client_server_characterID UNIQUE (client, server, characterID),\n"
                  "  CONSTRAINT uix_client_server_characterName UNIQUE (client, server, characterName)\n"
                  ");");
    // The key covers both columns, so the table permits many-to-many links. Its ssoCharacterID is
    // the ID column of ssoCharacter, not that table's characterID.
    meta.addTable("ssoCharacterMap",
                  "CREATE TABLE IF NOT EXISTS ssoCharacterMap (\n"
                  "  characterID INTEGER NOT NULL REFERENCES characters (ID),\n"
                  "  ssoCharacterID INTEGER NOT NULL REFERENCES ssoCharacter (ID),\n"
                  "  PRIMARY KEY (characterID, ssoCharacterID)\n"
                  ");");
    // UNIQUE compares text by SQLite's default binary rule, so "Anna" and "anna" count as two
    // users.
    meta.addTable("users",
                  "CREATE TABLE IF NOT EXISTS users (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  username VARCHAR NOT NULL UNIQUE,\n"
                  "  password VARCHAR NOT NULL,\n"
                  "  admin BOOLEAN NOT NULL\n"
                  ");");

    // Profiles and sets.
    meta.addTable("damagePatterns",
                  "CREATE TABLE IF NOT EXISTS damagePatterns (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  name VARCHAR,\n"
                  "  emAmount FLOAT,\n"
                  "  thermalAmount FLOAT,\n"
                  "  kineticAmount FLOAT,\n"
                  "  explosiveAmount FLOAT,\n"
                  "  ownerID INTEGER REFERENCES users (ID),\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");");
    // Holds what the queries call target profiles; fits refers to it through targetResistsID. The
    // measures have no defaults, so a column left out of an insert reads back as NULL, not 0.
    meta.addTable("targetResists",
                  "CREATE TABLE IF NOT EXISTS targetResists (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  name VARCHAR,\n"
                  "  emAmount FLOAT,\n"
                  "  thermalAmount FLOAT,\n"
                  "  kineticAmount FLOAT,\n"
                  "  explosiveAmount FLOAT,\n"
                  "  maxVelocity FLOAT,\n"
                  "  signatureRadius FLOAT,\n"
                  "  radius FLOAT,\n"
                  "  hp FLOAT,\n"
                  "  ownerID INTEGER REFERENCES users (ID),\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");");
    // Only the set's name is kept here; its contents are the implants linked through
    // implantSetMap.
    meta.addTable("implantSets",
                  "CREATE TABLE IF NOT EXISTS implantSets (\n"
                  "  ID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  name VARCHAR NOT NULL,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME\n"
                  ");");

    // Game-data companions.
    meta.addTable("overrides",
                  "CREATE TABLE IF NOT EXISTS overrides (\n"
                  "  itemID INTEGER NOT NULL,\n"
                  "  attrID INTEGER NOT NULL,\n"
                  "  value FLOAT NOT NULL,\n"
                  "  created DATETIME,\n"
                  "  modified DATETIME,\n"
                  "  PRIMARY KEY (itemID, attrID)\n"
                  ");\n"
                  "CREATE INDEX IF NOT EXISTS ix_overrides_itemID ON overrides (itemID);\n"
                  "CREATE INDEX IF NOT EXISTS ix_overrides_attrID ON overrides (attrID);");
    // typeID is supplied by the caller, giving one price per type. As an INTEGER PRIMARY KEY it
    // would be filled with a number of SQLite's choosing if left out, rather than fail. time and
    // status have no default and must be given, while a missing price becomes 0.0.
    meta.addTable("prices",
                  "CREATE TABLE IF NOT EXISTS prices (\n"
                  "  typeID INTEGER NOT NULL PRIMARY KEY,\n"
                  "  price FLOAT DEFAULT 0.0,\n"
                  "  time INTEGER NOT NULL,\n"
                  "  status INTEGER NOT NULL\n"
                  ");");
    // A plain name-to-text store. NOT NULL matters on this key because SQLite otherwise lets a
    // text primary key be NULL. fieldValue may be NULL, so a field can be present without a value.
    meta.addTable("miscdata",
                  "CREATE TABLE IF NOT EXISTS miscdata (\n"
                  "  fieldName VARCHAR NOT NULL PRIMARY KEY,\n"
                  "  fieldValue VARCHAR\n"
                  ");");
    return meta;
}

}  // namespace

// The static local is built on the first call, and C++ makes that happen once even if several
// threads arrive together. The reference is not const, so a change made through it is seen by
// later callers too.
SchemaMeta& saveddata_meta() {
    static SchemaMeta meta = build();
    return meta;
}

}  // namespace morvast::db

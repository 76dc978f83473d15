// Saved-data upgrade steps 26 to 49.

#include "morvast/db/migrations/steps.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace morvast::db::migrations {
namespace {

// Carries saved data forward through numbered steps that add columns, rebuild tables, delete rows
// and replace item IDs. A step gets the open database, changes it directly and returns nothing, so
// a failure shows only as an exception. Order matters: upgrade28 creates modules.baseItemID, which
// upgrade40 and the later item conversions then rewrite. For those conversions a step passes
// convertItems a numbered set from conversions() and the columns to apply it to; this list is the
// one steps 41 to 44 share.
const std::vector<ItemColumn> modulesBaseAndCargo{{"modules", "itemID"}, {"modules", "baseItemID"}, {"cargo", "itemID"}};

// Deletes every row whose name equals one of the given names exactly, whatever else the row holds.
// The table name is joined into the SQL because SQLite cannot bind an identifier, so it must be a
// literal from the code; the names themselves are bound.
void deleteByNames(SQLite::Database& db, const char* table, const std::vector<const char*>& names) {
    SQLite::Statement remove(db, std::string("DELETE FROM ") + table + " WHERE name = ?");
    for (const char* name : names) {
        remove.bind(1, name);
        remove.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next name could not be bound without this.
        remove.reset();
    }
}

}  // namespace

const std::vector<const char*>& builtinDamagePatternNames() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. upgrade35 deletes stored rows by these texts, and the match is exact: a changed
    // character here means the old row stays in the user's data.
    static const std::vector<const char*> names{
        "Uniform", "[Bombs]Concussion Bomb", "[Bombs]Electron Bomb", "[Bombs]Scorch Bomb", "[Bombs]Shrapnel Bomb",
        "[Exotic Plasma]Baryon", "[Exotic Plasma]Meson", "[Exotic Plasma]Tetryon", "[Exotic Plasma][T2] Mystic",
        "[Exotic Plasma][T2] Occult", "[Frequency Crystals]Gamma", "[Frequency Crystals]Infrared",
        "[Frequency Crystals]Microwave", "[Frequency Crystals]Multifrequency", "[Frequency Crystals]Radio",
        "[Frequency Crystals]Standard", "[Frequency Crystals]Ultraviolet", "[Frequency Crystals]Xray",
        "[Frequency Crystals][T2] Aurora", "[Frequency Crystals][T2] Conflagration", "[Frequency Crystals][T2] Gleam",
        "[Frequency Crystals][T2] Scorch", "[Generic]EM", "[Generic]Explosive", "[Generic]Kinetic",
        "[Generic]Thermal", "[Hybrid Charges]Antimatter", "[Hybrid Charges]Iridium", "[Hybrid Charges]Iron",
        "[Hybrid Charges]Lead", "[Hybrid Charges]Plutonium", "[Hybrid Charges]Thorium", "[Hybrid Charges]Tungsten",
        "[Hybrid Charges]Uranium", "[Hybrid Charges][T2] Javelin", "[Hybrid Charges][T2] Null",
        "[Hybrid Charges][T2] Spike", "[Hybrid Charges][T2] Void", "[Missiles]Inferno", "[Missiles]Mjolnir",
        "[Missiles]Nova", "[Missiles]Scourge", "[Missiles][Structure) Standup Missile",
        "[Missiles][Structure] Standup Missile", "[NPC][Asteroid] Angel Cartel", "[NPC][Asteroid] Blood Raiders",
        "[NPC][Asteroid] Guristas", "[NPC][Asteroid] Rogue Drone", "[NPC][Asteroid] Sanshas Nation",
        "[NPC][Asteroid] Serpentis", "[NPC][Burner] Ashimmu (Blood Raiders)", "[NPC][Burner] Cruor (Blood Raiders)",
        "[NPC][Burner] Daredevil (Serpentis)", "[NPC][Burner] Dramiel (Angel)", "[NPC][Burner] Enyo",
        "[NPC][Burner] Hawk", "[NPC][Burner] Jaguar", "[NPC][Burner] Sentinel",
        "[NPC][Burner] Succubus (Sanshas Nation)", "[NPC][Burner] Talos", "[NPC][Burner] Vengeance",
        "[NPC][Burner] Worm (Guristas)", "[NPC][Deadspace] Angel Cartel", "[NPC][Deadspace] Blood Raiders",
        "[NPC][Deadspace] Guristas", "[NPC][Deadspace] Rogue Drone", "[NPC][Deadspace] Sanshas Nation",
        "[NPC][Deadspace] Serpentis", "[NPC][Mission] Amarr Empire", "[NPC][Mission] CONCORD",
        "[NPC][Mission] Caldari State", "[NPC][Mission] Gallente Federation", "[NPC][Mission] Khanid",
        "[NPC][Mission] Minmatar Republic", "[NPC][Mission] Mordus Legion", "[NPC][Mission] Thukker",
        "[NPC][Other] Sansha Incursion", "[NPC][Other] Sleepers", "[Projectile Ammo]Carbonized Lead",
        "[Projectile Ammo]Depleted Uranium", "[Projectile Ammo]EMP", "[Projectile Ammo]Fusion",
        "[Projectile Ammo]Nuclear", "[Projectile Ammo]Phased Plasma", "[Projectile Ammo]Proton",
        "[Projectile Ammo]Titanium Sabot", "[Projectile Ammo][T2] Barrage", "[Projectile Ammo][T2] Hail",
        "[Projectile Ammo][T2] Quake", "[Projectile Ammo][T2] Tremor"};
    return names;
}

// Kept apart from the damage pattern names although many entries agree, because some differ
// slightly: "Rogue Drones" and "Sleeper" here, "Rogue Drone" and "Sleepers" there. Sharing one
// list would miss rows in one of the two tables.
const std::vector<const char*>& builtinTargetProfileNames() {
    static const std::vector<const char*> names{
        "Uniform (25%)", "Uniform (50%)", "Uniform (75%)", "Uniform (90%)", "[NPC][Asteroid] Angel Cartel",
        "[NPC][Asteroid] Blood Raiders", "[NPC][Asteroid] Guristas", "[NPC][Asteroid] Rogue Drones",
        "[NPC][Asteroid] Sanshas Nation", "[NPC][Asteroid] Serpentis", "[NPC][Burner] Ashimmu (Blood Raiders)",
        "[NPC][Burner] Cruor (Blood Raiders)", "[NPC][Burner] Daredevil (Serpentis)", "[NPC][Burner] Dramiel (Angel)",
        "[NPC][Burner] Enyo", "[NPC][Burner] Hawk", "[NPC][Burner] Jaguar", "[NPC][Burner] Sentinel",
        "[NPC][Burner] Succubus (Sanshas Nation)", "[NPC][Burner] Talos", "[NPC][Burner] Vengeance",
        "[NPC][Burner] Worm (Guristas)", "[NPC][Deadspace] Angel Cartel", "[NPC][Deadspace] Blood Raiders",
        "[NPC][Deadspace] Guristas", "[NPC][Deadspace] Rogue Drones", "[NPC][Deadspace] Sanshas Nation",
        "[NPC][Deadspace] Serpentis", "[NPC][Mission] Amarr Empire", "[NPC][Mission] CONCORD",
        "[NPC][Mission] Caldari State", "[NPC][Mission] Gallente Federation", "[NPC][Mission] Khanid",
        "[NPC][Mission] Minmatar Republic", "[NPC][Mission] Mordus Legion", "[NPC][Other] Sansha Incursion",
        "[NPC][Other] Sleeper", "[T1 Resist]Armor", "[T1 Resist]Armor (+T2 DCU)", "[T1 Resist]Hull",
        "[T1 Resist]Hull (+T2 DCU)", "[T1 Resist]Shield", "[T1 Resist]Shield (+T2 DCU)", "[T2 Resist]Amarr (Armor)",
        "[T2 Resist]Amarr (Shield)", "[T2 Resist]Caldari (Armor)", "[T2 Resist]Caldari (Shield)",
        "[T2 Resist]Gallente (Armor)", "[T2 Resist]Gallente (Shield)", "[T2 Resist]Minmatar (Armor)",
        "[T2 Resist]Minmatar (Shield)"};
    return names;
}

// A link row goes when either end is missing. With fits 1 and 2 stored, the pair (1, 2) stays and
// the pair (1, 7) is deleted.
void upgrade26(SQLite::Database& db) {
    db.exec("DELETE FROM commandFits WHERE boosterID NOT IN (SELECT ID FROM fits) "
            "OR boostedID NOT IN (SELECT ID FROM fits)");
}

// Every value that is set collapses to 1, while null stays null, so the difference between set and
// unset survives.
void upgrade27(SQLite::Database& db) { db.exec("UPDATE characters SET alphaCloneID = 1 WHERE alphaCloneID IS NOT NULL"); }

// Later steps rely on baseItemID being there: upgrade40 is the first to convert the IDs stored in
// it.
void upgrade28(SQLite::Database& db) {
    addColumn(db, "modules", "baseItemID", "INT");
    addColumn(db, "modules", "mutaplasmidID", "INT");
}

void upgrade29(SQLite::Database& db) {
    addColumn(db, "modules", "spoolType", "INT");
    addColumn(db, "modules", "spoolAmount", "FLOAT");
}

// This step only drops the table. prepareOpen calls createAll again after the upgrades, and that
// call is what brings the table back. A table that already has the status column keeps its rows.
void upgrade30(SQLite::Database& db) {
    // Prices of the old layout are only a cache; the table comes back empty in the new layout.
    if (tableExists(db, "prices") && !columnExists(db, "prices", "status")) db.exec("DROP TABLE prices");
}

void upgrade31(SQLite::Database& db) { addColumn(db, "fits", "systemSecurity", "INT"); }

void upgrade32(SQLite::Database& db) {
    addColumn(db, "targetResists", "maxVelocity", "FLOAT");
    addColumn(db, "targetResists", "signatureRadius", "FLOAT");
    addColumn(db, "targetResists", "radius", "FLOAT");
}

void upgrade33(SQLite::Database& db) {
    // Rebuilt so that the amounts are declared FLOAT.
    db.exec("CREATE TABLE damagePatternsTemp (\n"
            "  ID INTEGER NOT NULL,\n"
            "  name VARCHAR,\n"
            "  emAmount FLOAT,\n"
            "  thermalAmount FLOAT,\n"
            "  kineticAmount FLOAT,\n"
            "  explosiveAmount FLOAT,\n"
            "  ownerID INTEGER,\n"
            "  created DATETIME,\n"
            "  modified DATETIME,\n"
            "  PRIMARY KEY (ID),\n"
            "  FOREIGN KEY (ownerID) REFERENCES users (ID)\n"
            ")");
    // Naming the columns on both sides keeps the copy independent of their order in the old table.
    // The IDs are copied too, so a damagePatternID stored in fits still finds its pattern.
    db.exec("INSERT INTO damagePatternsTemp (ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount, "
            "ownerID, created, modified) SELECT ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount, "
            "ownerID, created, modified FROM damagePatterns");
    // The old table may go only once its rows are copied, and it must go before the rename, since
    // the name has to be free.
    db.exec("DROP TABLE damagePatterns");
    db.exec("ALTER TABLE damagePatternsTemp RENAME TO damagePatterns");
}

void upgrade34(SQLite::Database& db) {
    for (const char* table : {"projectedFits", "modules", "drones", "fighters"})
        addColumn(db, table, "projectionRange", "FLOAT");
}

// Removes the stored copies of the built-in records and gives fits two columns in which to refer
// to a built-in one instead. Patterns and profiles under other names are left alone.
void upgrade35(SQLite::Database& db) {
    deleteByNames(db, "damagePatterns", builtinDamagePatternNames());
    deleteByNames(db, "targetResists", builtinTargetProfileNames());
    addColumn(db, "fits", "builtinDamagePatternID", "INT");
    addColumn(db, "fits", "builtinTargetResistsID", "INT");
}

// The number given to conversions is the step's own. upgrade40 asks for sets 36 to 39 again, so
// they must remain available under these numbers.
void upgrade36(SQLite::Database& db) { convertItems(db, conversions(36), modulesAndCargo); }
void upgrade37(SQLite::Database& db) { convertItems(db, conversions(37), modulesAndCargo); }
void upgrade38(SQLite::Database& db) { convertItems(db, conversions(38), modulesAndCargo); }
void upgrade39(SQLite::Database& db) { convertItems(db, conversions(39), modulesAndCargo); }

// The sets run in the order of their steps, so that an ID replaced by one set and retired by a
// later one ends at the newest: if 36 turned A into B and 37 turned B into C, a stored A would
// become C.
void upgrade40(SQLite::Database& db) {
    // Steps 36 to 39 converted only itemID; mutated modules keep the retired base in baseItemID.
    for (int step : {36, 37, 38, 39}) convertItems(db, conversions(step), {{"modules", "baseItemID"}});
}

// From this step on baseItemID is converted together with itemID, so no catch-up like upgrade40 is
// needed for these sets.
void upgrade41(SQLite::Database& db) { convertItems(db, conversions(41), modulesBaseAndCargo); }
void upgrade42(SQLite::Database& db) { convertItems(db, conversions(42), modulesBaseAndCargo); }
void upgrade43(SQLite::Database& db) { convertItems(db, conversions(43), modulesBaseAndCargo); }
void upgrade44(SQLite::Database& db) { convertItems(db, conversions(44), modulesBaseAndCargo); }

// Gives drones the same two columns that upgrade28 gave modules. INTEGER here and INT there have
// the same affinity in SQLite, so values are stored alike.
void upgrade45(SQLite::Database& db) {
    addColumn(db, "drones", "baseItemID", "INTEGER");
    addColumn(db, "drones", "mutaplasmidID", "INTEGER");
}

// Covers modules.chargeID as well, which the shared column lists used by steps 41 to 44 leave out.
void upgrade46(SQLite::Database& db) {
    convertItems(db, conversions(46),
                 {{"modules", "itemID"}, {"modules", "baseItemID"}, {"modules", "chargeID"}, {"cargo", "itemID"}});
}

void upgrade47(SQLite::Database& db) {
    // A table that already has the column must not be rebuilt: the copy below writes one fixed
    // server into every row and would overwrite the stored ones. This can happen because
    // prepareOpen runs createAll before the upgrades, and that may create a missing table in the
    // current layout.
    if (columnExists(db, "ssoCharacter", "server")) return;
    // SQLite cannot add a table constraint to an existing table, hence the rebuild. With server in
    // both unique keys, the same client and characterID may be stored once for each server.
    db.exec("CREATE TABLE ssoCharacterTemp (\n"
            "  ID INTEGER NOT NULL,\n"
            "  client VARCHAR NOT NULL,\n"
            "  characterID INTEGER NOT NULL,\n"
            "  characterName VARCHAR NOT NULL,\n"
            "  refreshToken VARCHAR NOT NULL,\n"
            "  accessToken VARCHAR NOT NULL,\n"
            "  accessTokenExpires DATETIME NOT NULL,\n"
            "  created DATETIME,\n"
            "  modified DATETIME,\n"
            "  server VARCHAR,\n"
            "  PRIMARY KEY (ID),\n"
            "  CONSTRAINT uix_client_server_characterID UNIQUE (client, server, characterID),\n"
            "  CONSTRAINT uix_client_server_characterName UNIQUE (client, server, characterName)\n"
            ")");
    // Rows from before the column existed are all assigned to 'Tranquility'. A row that breaks a
    // constraint makes this statement throw, and the old table is then still in place because the
    // drop comes after it.
    db.exec("INSERT INTO ssoCharacterTemp (ID, client, characterID, characterName, refreshToken, accessToken, "
            "accessTokenExpires, created, modified, server) SELECT ID, client, characterID, characterName, "
            "refreshToken, accessToken, accessTokenExpires, created, modified, 'Tranquility' FROM ssoCharacter");
    db.exec("DROP TABLE ssoCharacter");
    db.exec("ALTER TABLE ssoCharacterTemp RENAME TO ssoCharacter");
}

void upgrade48(SQLite::Database& db) { addColumn(db, "fits", "pilotSecurity", "FLOAT"); }

void upgrade49(SQLite::Database& db) { addColumn(db, "targetResists", "hp", "FLOAT"); }

}  // namespace morvast::db::migrations

// The layout of the game database eve.db. The rebuild creates exactly these tables;
// at run time nothing writes to them.

#include "morvast/config.h"
#include "morvast/db/db.h"

#include <string>

namespace morvast::db {
namespace {

// A column that exists once per game-data language: base name for English, then suffixed.
std::string perLanguage(const std::string& column, const std::string& type) {
    // The text has no comma after its last column, so a caller adds one only where another column
    // follows. The mapping needs at least one entry: with none, the commas around the empty text
    // would break the statement.
    std::string out;
    for (const auto& [language, suffix] : config::translation_mapping) {
        if (!out.empty()) out += ",\n  ";
        // With the suffixes "" and "_de", for example, name and VARCHAR give "name VARCHAR" and
        // "name_de VARCHAR", parted by a comma and a line break.
        out += column + suffix + " " + type;
    }
    return out;
}

// Gives one whole statement per language, each closed by a semicolon, so the text can stand
// between other statements. Index names share one namespace across a SQLite database, hence the
// table in the name: invtypes, typeName and a suffix "_de" give ix_invtypes_typeName_de.
std::string perLanguageIndexes(const std::string& table, const std::string& column) {
    std::string out;
    for (const auto& [language, suffix] : config::translation_mapping)
        out += "CREATE INDEX IF NOT EXISTS ix_" + table + "_" + column + suffix + " ON " + table + " (" + column +
               suffix + ");\n";
    return out;
}

// Parents are added first: each REFERENCES names a table added earlier or the table itself. IF NOT
// EXISTS lets the statements run again, but it also leaves an existing table as it stands, so a
// changed column reaches only a newly made database. Some entries hold several statements, the
// table and then its indexes, so whoever executes an entry must run it to its end.
SchemaMeta build() {
    SchemaMeta meta;
    // SQLite has no boolean type of its own; the BOOLEAN columns here and below hold 0 or 1 as
    // integers.
    meta.addTable("invcategories", "CREATE TABLE IF NOT EXISTS invcategories (\n"
                                   "  categoryID INTEGER NOT NULL PRIMARY KEY,\n  " +
                                       perLanguage("name", "VARCHAR") +
                                       ",\n  published BOOLEAN,\n  iconID INTEGER\n);");
    meta.addTable("invgroups", "CREATE TABLE IF NOT EXISTS invgroups (\n"
                               "  groupID INTEGER NOT NULL PRIMARY KEY,\n  " +
                                   perLanguage("name", "VARCHAR") +
                                   ",\n  published BOOLEAN,\n"
                                   "  categoryID INTEGER REFERENCES invcategories (categoryID),\n"
                                   "  iconID INTEGER\n);");
    // The parent check is deferred: where foreign keys are enforced, it runs at commit, so within
    // one transaction a child group may be inserted before its parent. A null parentGroupID passes
    // the check, which leaves room for root groups.
    meta.addTable("invmarketgroups",
                  "CREATE TABLE IF NOT EXISTS invmarketgroups (\n"
                  "  marketGroupID INTEGER NOT NULL PRIMARY KEY,\n  " +
                      perLanguage("marketGroupName", "VARCHAR") + ",\n  " +
                      perLanguage("marketGroupDescription", "VARCHAR") +
                      ",\n  hasTypes BOOLEAN,\n"
                      "  parentGroupID INTEGER REFERENCES invmarketgroups (marketGroupID) DEFERRABLE INITIALLY DEFERRED,\n"
                      "  iconID INTEGER\n);");
    meta.addTable("invmetagroups", "CREATE TABLE IF NOT EXISTS invmetagroups (\n"
                                   "  metaGroupID INTEGER NOT NULL PRIMARY KEY,\n  " +
                                       perLanguage("metaGroupName", "VARCHAR") + "\n);");
    // The references here are checked at once where foreign keys are enforced, so the market
    // group, group, meta group and variation parent of a type must be stored before it, unless the
    // column is null. The name indexes cover every language column, and the last three speed up
    // finding types by group, meta group or variation parent.
    meta.addTable("invtypes",
                  "CREATE TABLE IF NOT EXISTS invtypes (\n"
                  "  typeID INTEGER NOT NULL PRIMARY KEY,\n  " +
                      perLanguage("typeName", "VARCHAR") + ",\n  " + perLanguage("typeDescription", "VARCHAR") +
                      ",\n  raceID INTEGER,\n  factionID INTEGER,\n  published BOOLEAN,\n"
                      "  marketGroupID INTEGER REFERENCES invmarketgroups (marketGroupID),\n"
                      "  iconID INTEGER,\n  graphicID INTEGER,\n"
                      "  groupID INTEGER REFERENCES invgroups (groupID),\n"
                      "  metaLevel INTEGER,\n"
                      "  metaGroupID INTEGER REFERENCES invmetagroups (metaGroupID),\n"
                      "  variationParentTypeID INTEGER REFERENCES invtypes (typeID),\n"
                      "  replacements VARCHAR,\n  reqskills VARCHAR,\n  requiredfor VARCHAR\n);\n" +
                      perLanguageIndexes("invtypes", "typeName") +
                      "CREATE INDEX IF NOT EXISTS ix_invtypes_groupID ON invtypes (groupID);\n"
                      "CREATE INDEX IF NOT EXISTS ix_invtypes_metaGroupID ON invtypes (metaGroupID);\n"
                      "CREATE INDEX IF NOT EXISTS ix_invtypes_variationParentTypeID ON invtypes (variationParentTypeID);");
    // The key is also the reference, so a type has at most one row of traits, holding the text in
    // all languages.
    meta.addTable("invtraits", "CREATE TABLE IF NOT EXISTS invtraits (\n"
                               "  typeID INTEGER NOT NULL PRIMARY KEY REFERENCES invtypes (typeID),\n  " +
                                   perLanguage("traitText", "VARCHAR") + "\n);");
    meta.addTable("dgmunits", "CREATE TABLE IF NOT EXISTS dgmunits (\n"
                              "  unitID INTEGER NOT NULL PRIMARY KEY,\n  unitName VARCHAR,\n  " +
                                  perLanguage("displayName", "VARCHAR") + "\n);");
    // maxAttributeID points back into this table and is not deferred, so with enforcement on, the
    // attribute it names has to be there first. Only displayName exists per language;
    // attributeName and description have one column each.
    meta.addTable("dgmattribs", "CREATE TABLE IF NOT EXISTS dgmattribs (\n"
                                "  attributeID INTEGER NOT NULL PRIMARY KEY,\n"
                                "  attributeName VARCHAR,\n  defaultValue FLOAT,\n"
                                "  maxAttributeID INTEGER REFERENCES dgmattribs (attributeID),\n"
                                "  description VARCHAR,\n  published BOOLEAN,\n  " +
                                    perLanguage("displayName", "VARCHAR") +
                                    ",\n  highIsGood BOOLEAN,\n  iconID INTEGER,\n  attributeCategory INTEGER,\n"
                                    "  unitID INTEGER REFERENCES dgmunits (unitID)\n);");
    // The key pair allows one value per type and attribute. A FLOAT column has REAL affinity in
    // SQLite, so a whole number such as 5 is read back as 5.0.
    meta.addTable("dgmtypeattribs",
                  "CREATE TABLE IF NOT EXISTS dgmtypeattribs (\n"
                  "  value FLOAT,\n"
                  "  typeID INTEGER NOT NULL REFERENCES invtypes (typeID),\n"
                  "  attributeID INTEGER NOT NULL REFERENCES dgmattribs (attributeID),\n"
                  "  PRIMARY KEY (typeID, attributeID)\n);\n"
                  "CREATE INDEX IF NOT EXISTS ix_dgmtypeattribs_typeID ON dgmtypeattribs (typeID);");
    meta.addTable("dgmeffects", "CREATE TABLE IF NOT EXISTS dgmeffects (\n"
                                "  effectID INTEGER NOT NULL PRIMARY KEY,\n  effectName VARCHAR,\n"
                                "  description VARCHAR,\n  published BOOLEAN,\n  isAssistance BOOLEAN,\n"
                                "  isOffensive BOOLEAN,\n  resistanceID INTEGER,\n  effectCategory INTEGER,\n"
                                "  modifierInfo VARCHAR\n);");
    meta.addTable("dgmtypeeffects",
                  "CREATE TABLE IF NOT EXISTS dgmtypeeffects (\n"
                  "  typeID INTEGER NOT NULL REFERENCES invtypes (typeID),\n"
                  "  effectID INTEGER NOT NULL REFERENCES dgmeffects (effectID),\n"
                  "  PRIMARY KEY (typeID, effectID)\n);\n"
                  "CREATE INDEX IF NOT EXISTS ix_dgmtypeeffects_typeID ON dgmtypeeffects (typeID);");
    // NOT NULL matters here: SQLite otherwise accepts nulls in a primary key that is not an
    // INTEGER one. Values are text, so a number stored here has to be parsed by its reader.
    meta.addTable("metadata", "CREATE TABLE IF NOT EXISTS metadata (\n"
                              "  field_name VARCHAR NOT NULL PRIMARY KEY,\n  field_value VARCHAR\n);");
    meta.addTable("alphaClones", "CREATE TABLE IF NOT EXISTS alphaClones (\n"
                                 "  alphaCloneID INTEGER NOT NULL PRIMARY KEY,\n  alphaCloneName VARCHAR\n);");
    // typeID carries no reference to invtypes, so the database accepts a skill whose type is not
    // stored there.
    meta.addTable("alphaCloneSkills",
                  "CREATE TABLE IF NOT EXISTS alphaCloneSkills (\n"
                  "  alphaCloneID INTEGER NOT NULL REFERENCES alphaClones (alphaCloneID),\n"
                  "  typeID INTEGER NOT NULL,\n  level INTEGER,\n"
                  "  PRIMARY KEY (alphaCloneID, typeID)\n);");
    // The key is the pair, so one mutaplasmid may have several resulting types and several may
    // share one; a list of resulting types must therefore drop duplicates.
    meta.addTable("mutaplasmids",
                  "CREATE TABLE IF NOT EXISTS mutaplasmids (\n"
                  "  typeID INTEGER NOT NULL REFERENCES invtypes (typeID),\n"
                  "  resultingTypeID INTEGER NOT NULL REFERENCES invtypes (typeID),\n"
                  "  PRIMARY KEY (typeID, resultingTypeID)\n);\n"
                  "CREATE INDEX IF NOT EXISTS ix_mutaplasmids_typeID ON mutaplasmids (typeID);");
    // One range, min to max, per mutaplasmid and attribute.
    meta.addTable("mutaplasmidAttributes",
                  "CREATE TABLE IF NOT EXISTS mutaplasmidAttributes (\n"
                  "  typeID INTEGER NOT NULL REFERENCES mutaplasmids (typeID),\n"
                  "  attributeID INTEGER NOT NULL REFERENCES dgmattribs (attributeID),\n"
                  "  min FLOAT,\n  max FLOAT,\n"
                  "  PRIMARY KEY (typeID, attributeID)\n);");
    meta.addTable("mutaplasmidItems",
                  "CREATE TABLE IF NOT EXISTS mutaplasmidItems (\n"
                  "  typeID INTEGER NOT NULL REFERENCES mutaplasmids (typeID),\n"
                  "  applicableTypeID INTEGER NOT NULL REFERENCES invtypes (typeID),\n"
                  "  PRIMARY KEY (typeID, applicableTypeID)\n);");
    // The implants of a set are a single text column, so the database checks none of what it lists
    // against invtypes.
    meta.addTable("implantsets", "CREATE TABLE IF NOT EXISTS implantsets (\n"
                                 "  setID INTEGER NOT NULL PRIMARY KEY,\n  setName VARCHAR,\n"
                                 "  gradeName VARCHAR,\n  implants VARCHAR\n);");
    return meta;
}

}  // namespace

// Built on the first call, which C++ makes safe between threads, and shared by all callers from
// then on. The language columns are fixed at that moment; a later change of the mapping would not
// reach them.
SchemaMeta& gamedata_meta() {
    static SchemaMeta meta = build();
    return meta;
}

}  // namespace morvast::db

// The front end's data set "FrontEnd2\FrontEnd.ds": the texts in German,
// English and French (rows 2, 3 and 4 of table 0) and the parameter tables.
// Texts are plain ASCII.
#include <algorithm>
#include <string>
#include <vector>

#include "car_tables.h"
#include "demodata.h"
#include "ds_rows.h"
#include "support/writers/dataset_writer.h"

namespace {

using demodata::Row;
using demodata::Table;
using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;

struct Text {
  int number;
  const char* de;
  const char* en;
  const char* fr;
};

// Text numbers are fixed by the code that shows them.
const Text kTexts[] = {
    {1, "Ember Chase", "Ember Chase", "Ember Chase"},
    {2, "Hauptmenue", "Main menu", "Menu principal"},
    {3, "{{2431::A_Button}} Auswaehlen  {{2432::B_Button}} Zurueck",
     "{{2431::A_Button}} Select  {{2432::B_Button}} Back",
     "{{2431::A_Button}} Choisir  {{2432::B_Button}} Retour"},
    {4, "[1] - [2]", "[1] - [2]", "[1] - [2]"},
    {17, "Nicht gespielt", "Not played", "Pas encore jouee"},
    {25, "Spieler", "Player", "Joueur"},
    {81, "Runden", "laps", "tours"},
    {125, "Zwischenzeit", "Split time", "Temps intermediaire"},
    {129, "Bestanden", "Passed", "Reussie"},
    {130, "Nicht bestanden", "Failed", "Echouee"},
    {206, "Nitro aufgefuellt", "Nitro refilled", "Nitro recharge"},
    {529, "Zeitbonus", "Time bonus", "Bonus de temps"},
    {534, "Schrott", "Wrecked", "Detruit"},
    {536, "Reifen geplatzt!", "Tyre blown!", "Pneu creve !"},
    {537, "Totalschaden", "Wrecked", "Epave"},
    {538, "Rennen vorbei", "Race over", "Course terminee"},
    {540, "ist Schrott", "is wrecked", "est detruit"},
    {545, "Position", "Position", "Position"},
    {546, "Rundenzeit", "Lap time", "Temps au tour"},
    {550, "Stilpunkte", "Style points", "Points de style"},
    {551, "Pkt.", "pts", "pts"},
    {570, "Schaden", "Damage", "Degats"},
    {575, "Mission gescheitert", "Mission failed", "Mission echouee"},
    {586, "Sprungzone!", "Jump zone!", "Zone de saut !"},
    {592, "Gegner zerstoert", "Opponent destroyed", "Adversaire detruit"},
    {633, "Strecken", "Tracks", "Circuits"},
    {635, "Autos", "Cars", "Voitures"},
    {637, "Faelle", "Cases", "Affaires"},
    {745, "Orte", "Locations", "Lieux"},
    {763, "%d Titel", "%d tracks", "%d pistes"},
    {781, "Eigene Musik", "My music", "Ma musique"},
    {831, "Profil %s laden?", "Load profile %s?", "Charger le profil %s ?"},
    {1074, "Sek.", "sec", "s"},
    {1173, "Gang %d defekt", "Gear %d broken", "Vitesse %d cassee"},
};

// Row `id` with one text per text number (empty where none is given).
DsRow TextRow(int id, const char* Text::*language, int count) {
  std::vector<std::string> cells(static_cast<size_t>(count));
  for (const auto& t : kTexts) cells[size_t(t.number)] = t.*language;
  return testsupport::DsTextRow(id, cells);
}

DsFile DemoDataSet() {
  int count = 0;
  for (const auto& t : kTexts) count = std::max(count, t.number + 1);

  DsFile f;
  f.default_table = 0;
  f.default_row = 2;
  f.default_column = 1;

  // Row 1 holds the English labels too: the HUD reads its panel labels there.
  f.tables.push_back(Table(0, "Texte",
                           {TextRow(1, &Text::en, count), TextRow(2, &Text::de, count),
                            TextRow(3, &Text::en, count), TextRow(4, &Text::fr, count)}));

  // Status cells written by the race: (3, 2, 1) status word, (3, 4, 1) laps.
  f.tables.push_back(Table(
      3, "Status", {Row(2, {DsCell::Text(""), DsCell::Text("")}), Row(4, {DsCell::Int(0), DsCell::Int(0)})}));

  // Tracks, one column per track (column 0 is no track): 2 scenario (column
  // of the names table), 3 track number in the scenario, 4 name, 6 released,
  // 14 released by case, 17 best lap in tenths of a second.
  auto I = DsCell::Int;
  auto T = DsCell::Text;
  f.tables.push_back(
      Table(13, "Strecken",
            {Row(2, {I(0), I(1), I(1)}), Row(3, {I(0), I(1), I(2)}),
             Row(4, {T(""), T("Harbour Sprint"), T("Old Town Loop")}), Row(6, {I(0), I(1), I(0)}),
             Row(14, {I(0), I(0), I(1)}), Row(17, {I(0), I(900), I(1250)})}));

  // Scenario names by column: row 2 the scenario folder.
  f.tables.push_back(Table(15, "Namen", {Row(2, {T(""), T("DemoCity")})}));

  // The cars and their parameter tables.
  for (auto& table : demodata::DemoCarTables()) f.tables.push_back(std::move(table));
  return f;
}

void WriteFrontEndDataSet(const demodata::Tree& tree) {
  demodata::WriteFile(tree.game, "FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(DemoDataSet()).str());
}

static demodata::Registrar r(10, "dataset", WriteFrontEndDataSet);

}  // namespace

// The front end's data set "FrontEnd2\FrontEnd.ds": the texts in German,
// English and French (rows 2, 3 and 4 of table 0) and the parameter tables.
// Texts are plain ASCII.
#include <algorithm>
#include <string>
#include <vector>

#include "car_tables.h"
#include "demodata.h"
#include "ds_rows.h"
#include "writers/dataset_writer.h"

namespace {

using demodata::Ints;
using demodata::Table;
using demodata::Texts;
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
    {3, "Zurueck", "Back", "Retour"},
    {4, "Ember Chase - Hauptmenue", "Ember Chase - Main menu", "Ember Chase - Menu principal"},
    {79, "Controller getrennt. Bitte wieder anschliessen und bestaetigen.",
     "Controller disconnected. Reconnect it and confirm.",
     "Manette deconnectee. Rebranchez-la et confirmez."},
    {94, "Profil laden", "Load profile", "Charger un profil"},
    {95, "Neues Profil", "New profile", "Nouveau profil"},
    {17, "Nein", "No", "Non"},
    {25, "Spieler", "Player", "Joueur"},
    {81, "Runden", "laps", "tours"},
    {125, "Zwischenzeit", "Split time", "Temps intermediaire"},
    {129, "Bestanden", "Passed", "Reussie"},
    {130, "Nicht bestanden", "Failed", "Echouee"},
    {181, "Gesamtzeit", "Total time", "Temps total"},
    {184, "Max. Schaden", "Maximum damage", "Degats maximum"},
    {185, "Ziel zerstoeren", "Destroy the target", "Detruire la cible"},
    {186, "Treffer am Ziel", "Hits on the target", "Coups sur la cible"},
    {187, "Max. Gegnerschaden", "Maximum opponent damage", "Degats adverses maximum"},
    {190, "Ziel stoppen", "Stop the target", "Arreter la cible"},
    {192, "Gegner zerstoeren", "Opponents to destroy", "Adversaires a detruire"},
    {196, "Mindestplatz", "Minimum placing", "Classement minimum"},
    {198, "Ziel beobachten", "Observe the target", "Observer la cible"},
    {206, "Nitro aufgefuellt", "Nitro refilled", "Nitro recharge"},
    {390, "Grafik", "Graphics", "Graphismes"},
    {494, "Mitwirkende", "Credits", "Credits"},
    {519, "Die Spieldaten konnten nicht gelesen werden.", "The game data could not be read.",
     "Les donnees du jeu n'ont pas pu etre lues."},
    {529, "Zeitbonus", "Time bonus", "Bonus de temps"},
    {534, "Schrott", "Wrecked", "Detruit"},
    {536, "Reifen geplatzt!", "Tyre blown!", "Pneu creve !"},
    {537, "Totalschaden", "Wrecked", "Epave"},
    {538, "Rennen vorbei", "Race over", "Course terminee"},
    {540, "ist Schrott", "is wrecked", "est detruit"},
    {542, "Runde", "Lap", "Tour"},
    {543, "Fortschritt", "Progress", "Progression"},
    {545, "Position", "Position", "Position"},
    {546, "Rundenzeit", "Lap time", "Temps au tour"},
    {550, "Stilpunkte", "Style points", "Points de style"},
    {551, "Pkt.", "pts", "pts"},
    {553, "Ungeschick: 1 Punkt", "Clumsy: 1 point", "Maladresse : 1 point"},
    {554, "Ungeschick: 3 Punkte", "Clumsy: 3 points", "Maladresse : 3 points"},
    {555, "Ungeschick: 4 Punkte", "Clumsy: 4 points", "Maladresse : 4 points"},
    {562, " Plaetze gutgemacht", " places gained", " places gagnees"},
    {563, "Abkuerzung: 1 Punkt", "Shortcut: 1 point", "Raccourci : 1 point"},
    {564, "Abkuerzung: 2 Punkte", "Shortcut: 2 points", "Raccourci : 2 points"},
    {565, "Abkuerzung: 4 Punkte", "Shortcut: 4 points", "Raccourci : 4 points"},
    {566, "Unfair: 1 Punkt", "Unfair: 1 point", "Deloyal : 1 point"},
    {567, "Unfair: 3 Punkte", "Unfair: 3 points", "Deloyal : 3 points"},
    {568, "Unfair: 4 Punkte", "Unfair: 4 points", "Deloyal : 4 points"},
    {570, "Schaden", "Damage", "Degats"},
    {573, "Der Fuchs ist entkommen", "The fox got away", "Le renard s'est echappe"},
    {574, "Fuehrung verloren", "Lead lost", "Tete perdue"},
    {575, "Mission gescheitert", "Mission failed", "Mission echouee"},
    // The results at the end of a car's race and the status texts of the
    // race overlays.
    {533, "Ziel!", "Finished!", "Arrivee !"},
    {539, "Ausgeschieden", "Eliminated", "Elimine"},
    {541, "Zeit abgelaufen", "Time is up", "Temps ecoule"},
    {569, "Ziel verfehlt", "Target missed", "Cible manquee"},
    {578, "Gestellt", "Caught", "Arrete"},
    {579, "Motorschaden", "Engine failure", "Moteur en panne"},
    {580, "Fuehrung halten", "Keep the lead", "Gardez la tete"},
    {581, "Fuchs einholen", "Catch the fox", "Rattrapez le renard"},
    {582, "Anhalten!", "Stop!", "Arretez-vous !"},
    {583, "Zu spaet", "Too late", "Trop tard"},
    {584, "Halten", "Hold", "Tenez"},
    {585, "Zurueck auf die Strasse", "Back onto the road", "Retour sur la route"},
    {586, "Sprungzone!", "Jump zone!", "Zone de saut !"},
    {589, "Zu nah", "Too close", "Trop pres"},
    {590, "Zu weit weg", "Too far", "Trop loin"},
    {592, "Gegner zerstoert", "Opponent destroyed", "Adversaire detruit"},
    {593, "Wegpunkte", "Waypoints", "Points de passage"},
    {594, "Entkommen", "Escape", "S'echapper"},
    {595, "Abhaengen", "Get away", "Semez-le"},
    {633, "Strecken", "Tracks", "Circuits"},
    {635, "Autos", "Cars", "Voitures"},
    {637, "Faelle", "Cases", "Affaires"},
    {710, "Abgemeldet", "Signed out", "Deconnecte"},
    {715, "Das Spiel kehrt zum Startbildschirm zurueck.", "The game returns to the start screen.",
     "Le jeu revient a l'ecran de depart."},
    {745, "Orte", "Locations", "Lieux"},
    {380, "Wiedergabeliste", "Playlist", "Liste de lecture"},
    {763, "%d Titel", "%d tracks", "%d pistes"},
    {775, "Titel waehlen", "Choose tracks", "Choisir des pistes"},
    {776, "Album hinzufuegen", "Add the album", "Ajouter l'album"},
    {777, "Liste bearbeiten", "Edit the playlist", "Modifier la liste"},
    {778, "Liste leeren", "Clear the playlist", "Vider la liste"},
    {783, "Standardliste", "Default playlist", "Liste par defaut"},
    {780, "Musik", "Music", "Musique"},
    {781, "Eigene Musik", "My music", "Ma musique"},
    {845, "Beenden", "Quit", "Quitter"},
    {847, "Sprache", "Language", "Langue"},
    {977, "Legende", "Legend", "Legende"},
    {978, "Karte verschieben", "Move the map", "Deplacer la carte"},
    {979, "Herauszoomen", "Zoom out", "Zoom arriere"},
    {980, "Hineinzoomen", "Zoom in", "Zoom avant"},
    {981, "Zum Auto", "Back to the car", "Retour a la voiture"},
    {982, "Info umschalten", "Switch the information", "Changer l'information"},
    {1066, "Rampenspruenge", "Ramp jumps", "Sauts de rampe"},
    {1073, "Ziel beruehren", "Touch the target", "Toucher la cible"},
    {1074, "Sek.", "sec", "s"},
    {1076, "Ziel verfolgen", "Follow the target", "Suivre la cible"},
    {1082, "Tanks gesprengt", "Tanks blown up", "Citernes detruites"},
    {1173, "Gang %d defekt", "Gear %d broken", "Vitesse %d cassee"},
    // The menus, the pause menu, the results and the profile screens.
    {5, "Spieloptionen", "Game options", "Options de jeu"},
    {7, "Ergebnis", "Results", "Resultats"},
    {9, "Karriere und Faelle", "Career and cases", "Carriere et affaires"},
    {16, "Ja", "Yes", "Oui"},
    {20, "Neu starten", "Restart", "Recommencer"},
    {21, "Rennen beenden", "Quit the race", "Quitter la course"},
    {22, "Pause", "Pause", "Pause"},
    {28, "Weiter", "Continue", "Continuer"},
    {57, "Einzelrennen", "Single race", "Course simple"},
    {60, "Lade...", "Loading...", "Chargement..."},
    {137, "Steuerung", "Controls", "Commandes"},
    {260, "Fall waehlen", "Choose a case", "Choisir une affaire"},
    {261, "Karriere", "Career", "Carriere"},
    {262, "Faelle", "Cases", "Affaires"},
    {370, "Zum Startmenue", "To the start menu", "Vers le menu de depart"},
    {396, "Karte", "Map", "Carte"},
    {410, "Sonderfall", "Special case", "Affaire speciale"},
    {457, "Geteilter Bildschirm", "Split screen", "Ecran partage"},
    {460, "Profile", "Profiles", "Profils"},
    {467, "Nochmal versuchen", "Try again", "Reessayer"},
    {483, "Wie heisst du?", "What is your name?", "Quel est votre nom ?"},
    {484, "Neuer Name", "New name", "Nouveau nom"},
    {486, "Laden", "Load", "Charger"},
    {490, "Profil %s loeschen?", "Delete the profile %s?", "Supprimer le profil %s ?"},
    {492, "Loeschen", "Delete", "Supprimer"},
    {493, "Profil %s", "Profile %s", "Profil %s"},
    {496, "Das Profil konnte nicht gespeichert werden.", "The profile could not be saved.",
     "Le profil n'a pas pu etre enregistre."},
    {723, "Druecke Start", "Press start", "Appuyez sur start"},
    {739, "Fortschritt", "Progress", "Progression"},
    {740, "Stand", "State", "Etat"},
    {74, "Missionen", "Missions", "Missions"},
    {741, "Den Fall neu starten oder fortsetzen?", "Restart the case or continue it?",
     "Recommencer l'affaire ou la continuer ?"},
    {366, "Abbrechen", "Cancel", "Annuler"},
    {753, "Fall geloest!", "Case solved!", "Affaire resolue !"},
    {754, "Zuerst den Sonderfall spielen?", "Play the special case first?",
     "Jouer d'abord l'affaire speciale ?"},
    {761, "Profil wird gespeichert...", "Saving the profile...", "Enregistrement du profil..."},
    {799, "Du hast es geschafft!", "You made it!", "Vous avez reussi !"},
    {830, "Umbenennen", "Rename", "Renommer"},
    {831, "Profil %s gibt es schon. Ueberschreiben?", "The profile %s exists. Overwrite it?",
     "Le profil %s existe deja. L'ecraser ?"},
    {848, "English", "English", "English"},
    {849, "Francais", "Francais", "Francais"},
    {850, "Deutsch", "Deutsch", "Deutsch"},
    {1029, "Sonderfall fortsetzen?", "Continue the special case?", "Continuer l'affaire speciale ?"},
    {1033, "Weiter", "Continue", "Continuer"},
    {1034, "Zum Menue", "To the menu", "Vers le menu"},
    {1174, "Rennen wirklich beenden?", "Really quit the race?", "Vraiment quitter la course ?"},
    {1175, "Rennen wirklich neu starten?", "Really restart the race?", "Vraiment recommencer la course ?"},
    // The option lists, the controls, the track, location and car choice.
    {12, "Strecke waehlen", "Choose a track", "Choisir un circuit"},
    {13, "Auto waehlen", "Choose a car", "Choisir une voiture"},
    {26, "Gegner", "Opponents", "Adversaires"},
    {134, "Aus", "Off", "Non"},
    {135, "An", "On", "Oui"},
    {171, "Tempo in", "Speed in", "Vitesse en"},
    {203, "km/h", "km/h", "km/h"},
    {204, "mph", "mph", "mph"},
    {214, "Gegnerstaerke", "Opponent strength", "Force des adversaires"},
    {220, "Rueckspiegel", "Mirror", "Retroviseur"},
    {222, "Gas", "Accelerate", "Accelerer"},
    {224, "Antrieb umschalten", "Drive switch", "Changer la transmission"},
    {227, "Kamera", "Camera", "Camera"},
    {228, "Nah", "Near", "Proche"},
    {229, "Cockpit", "Cockpit", "Cockpit"},
    {230, "Verfolger", "Chase", "Poursuite"},
    {233, "Bremse", "Brake", "Freiner"},
    {235, "Gang hoch", "Gear up", "Rapport superieur"},
    {236, "Gang runter", "Gear down", "Rapport inferieur"},
    {238, "Handbremse", "Handbrake", "Frein a main"},
    {239, "Kamera wechseln", "Change camera", "Changer de camera"},
    {241, "Zuruecksetzen", "Reset the car", "Replacer la voiture"},
    {242, "Rueckblick", "Look back", "Regarder derriere"},
    {244, "Lenkrad", "Wheel", "Volant"},
    {362, "Normal", "Normal", "Normal"},
    {367, "Automatisch rueckwaerts", "Automatic reverse", "Marche arriere automatique"},
    {372, "Effekte", "Effects volume", "Volume des effets"},
    {373, "Musik", "Music volume", "Volume de la musique"},
    {374, "Umgebung", "Ambience volume", "Volume de l'ambiance"},
    {376, "Uebereinander", "Above each other", "L'un sur l'autre"},
    {377, "Nebeneinander", "Side by side", "Cote a cote"},
    {379, "Karte", "Minimap", "Mini-carte"},
    {385, "Bereit!", "Ready!", "Pret !"},
    {392, "Runden", "Laps", "Tours"},
    {393, "Rennart", "Race type", "Type de course"},
    {394, "Sprint", "Sprint", "Sprint"},
    {395, "Rundkurs", "Circuit", "Circuit"},
    {458, "Bildteilung", "Screen split", "Partage de l'ecran"},
    {461, "Weit", "Far", "Loin"},
    {470, "Gegnerautos", "Opponent cars", "Voitures adverses"},
    {471, "Wie meins", "Like mine", "Comme la mienne"},
    {472, "Alle", "Any", "Toutes"},
    {599, "Sirene", "Siren", "Sirene"},
    {600, "Anhalten", "Stop", "Arret"},
    {606, "Leicht", "Easy", "Facile"},
    {607, "Mittel", "Medium", "Moyen"},
    {608, "Schwer", "Hard", "Difficile"},
    {720, "Sprache", "Speech volume", "Volume des voix"},
    {744, "Ort waehlen", "Choose a location", "Choisir un lieu"},
    {746, "Anzeigen", "Displays", "Affichages"},
    {765, "Zurueckspulen", "Rewind", "Rembobiner"},
    {768, "Gegnermarken", "Opponent markers", "Marques des adversaires"},
    {784, "Schaden", "Damage", "Degats"},
    {827, "Weich", "Smooth", "Doux"},
    {828, "Direkt", "Direct", "Direct"},
    {835, "Modus", "Mode", "Mode"},
    {839, "Links lenken", "Steer left", "Tourner a gauche"},
    {840, "Rechts lenken", "Steer right", "Tourner a droite"},
    {843, "Force Feedback", "Force feedback", "Retour de force"},
    {853, "Totzone", "Dead zone", "Zone morte"},
    {855, "Druecke die neue Taste.", "Press the new control.", "Appuyez sur la nouvelle commande."},
    {856, "Die Taste gehoerte vorher:", "That control belonged to:", "Cette commande appartenait a :"},
    {956, "Kein Controller angeschlossen", "No controller connected", "Aucune manette branchee"},
    {957, "Druecke Feuer zum Mitspielen", "Press fire to join", "Appuyez sur feu pour jouer"},
    {963, "Motorhaube", "Bonnet", "Capot"},
    {1050, "Funksprueche", "Radio messages", "Messages radio"},
    {1057, "Verkehr", "Traffic", "Circulation"},
    {1058, "Wenig", "Light", "Faible"},
    {1059, "Viel", "Heavy", "Dense"},
    {1060, "Nitro", "Nitro", "Nitro"},
    {1165, "Hupe", "Horn", "Klaxon"},
    {1166, "Frei 1", "Spare 1", "Libre 1"},
    {1167, "Frei 2", "Spare 2", "Libre 2"},
    {1168, "Frei 3", "Spare 3", "Libre 3"},
    {1169, "Frei 4", "Spare 4", "Libre 4"},
    {359, "Schaltung", "Gear change", "Changement de vitesse"},
    {360, "Automatik", "Automatic", "Automatique"},
    {361, "Manuell", "Manual", "Manuelle"},
    // The loading tips of table 79 refer to these.
    {3001, "Tipp: Nitro hilft am Berg.", "Tip: nitro helps uphill.", "Astuce : le nitro aide en montee."},
    {3002, "Tipp: Im Hafen lauert der Gegenverkehr.", "Tip: watch the oncoming traffic at the harbour.",
     "Astuce : attention a la circulation au port."},
    {3003, "Tipp: Bremsen vor der Kurve, nicht in ihr.", "Tip: brake before the bend, not in it.",
     "Astuce : freinez avant le virage, pas dedans."},
    {3004, "Tipp: Zu zweit zaehlt der Windschatten.", "Tip: with two players the slipstream counts.",
     "Astuce : a deux, l'aspiration compte."},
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
  f.tables.push_back(Table(3, "Status", {Texts(2, {""}), Ints(4, {0})}));

  // Tracks, one column per track (column 0 is no track): 1 exists, 2 scene
  // (column of the names table), 3 track number in the scenario, 4 name, 6
  // released, 12 hidden, 14 released by case, 15 kind (0 a circuit, else a
  // sprint), 17 best lap in tenths of a second, 26 the cars allowed on it.
  // Both scenes are the demo scenario; the second is the town's side of it.
  f.tables.push_back(
      Table(13, "Strecken",
            {Ints(1, {1, 1, 1, 1}), Ints(2, {1, 1, 2, 1}), Ints(3, {1, 2, 2, 2}),
             Texts(4, {"Harbour Sprint", "Old Town Loop", "Market Loop", "Cliff Sprint"}),
             Ints(6, {1, 0, 1, 1}), Ints(12, {0, 0, 0, 0}), Ints(14, {0, 1, 0, 0}), Ints(15, {0, 0, 0, 1}),
             Ints(17, {900, 1250, 1100, 0}), Texts(26, {"", "", "", "1"})}));

  // Scene names by column: row 2 the scenario folder, row 5 the name shown.
  f.tables.push_back(
      Table(15, "Namen", {Texts(2, {"Demo", "Demo"}), Texts(5, {"Harbour Highway", "Old Town"})}));

  // The career. Cases, one column per case: 1 active, 3 order, 4 released,
  // 7 name, 14 released by (0 at the start of a career, 999 never changed),
  // 15 area, 20 start location, 24 allowed cars, 25 the player chooses the
  // car. Case 1 is the free-roam career (it starts from the case menu, at no
  // place of its own). Cases 2 and 3 are open from the start: case 2
  // (missions 2 and 3) starts at the free roam's harbour gate, and its
  // completion releases the market square, where case 3 (a single mission)
  // starts. Case 28 is the special case the main menu offers before a new
  // career and the case menu replays: a briefing, neither active nor ever
  // released, so it is neither listed nor counted; columns 4 to 27 hold no
  // case.
  constexpr size_t kSpecialCase = 28;
  const auto cases = [&](DsRow row, const DsCell& none, const DsCell& special) {
    row.cells.resize(kSpecialCase, none);
    row.cells.push_back(special);
    return row;
  };
  const DsCell zero = DsCell::Int(0), never = DsCell::Int(999), empty = DsCell::Text("");
  f.tables.push_back(
      Table(18, "Faelle",
            {cases(Ints(1, {1, 1, 1}), zero, zero), cases(Ints(3, {1, 2, 3}), zero, DsCell::Int(28)),
             cases(Ints(4, {1, 0, 1}), zero, zero),
             cases(Texts(7, {"Free Roam", "Harbour Heist", "Dock Call"}), empty, DsCell::Text("Briefing")),
             cases(Ints(14, {999, 0, 0}), never, never), cases(Ints(15, {1, 1, 1}), zero, DsCell::Int(1)),
             cases(Ints(20, {0, 1, 2}), zero, zero), cases(Texts(24, {"", "1", ""}), empty, empty),
             cases(Ints(25, {0, 0, 0}), zero, zero)}));
  // Missions: 2 name, 31 case, 32 order within the case, 82 script.
  f.tables.push_back(Table(50, "Missionen",
                           {Texts(2, {"City Patrol", "The Docks", "Night Run", "Radio Call", "Briefing"}),
                            Ints(31, {1, 2, 2, 3, 28}), Ints(32, {1, 1, 2, 1, 1}),
                            Texts(82, {"m01", "m02", "m03", "m04", "m05"})}));
  // Locations: 1 exists, 2 area, 3 waypoint route (each its own place, none
  // at the start of the demo's tracks), 4 name, 6 released, 14
  // released by, 27 change target (listed after the others of its area), 28
  // collectable (never listed), 29 the cars allowed there.
  f.tables.push_back(
      Table(113, "Orte",
            {Ints(1, {1, 1, 1, 1, 1}), Ints(2, {1, 1, 2, 1, 1}), Ints(3, {2, 3, 4, 5, 6}),
             Texts(4, {"Harbour Gate", "Market Square", "Lighthouse", "Old Mill", "Scrap Yard"}),
             Ints(6, {1, 0, 1, 1, 1}), Ints(14, {0, 2, 0, 0, 0}), Ints(27, {0, 0, 0, 1, 0}),
             Ints(28, {0, 0, 0, 0, 1}), Texts(29, {"", "", "1", "", ""})}));
  // Loading tips: 2 the text, 3 the category (1 career and cases, 2 single
  // race, 3 split screen).
  f.tables.push_back(Table(
      79, "Tipps",
      {Ints(1, {1, 1, 1, 1}), Texts(2, {"[3001]", "[3002]", "[3003]", "[3004]"}), Ints(3, {1, 1, 2, 3})}));

  // Drivers of the computer cars: 2 name, 3 colour. As many as a race has
  // computer cars at most (seven): a single race gives its opponents the
  // drivers in turn, and a mission every slot, so no two share a name.
  f.tables.push_back(Table(9, "Fahrer",
                           {Texts(2, {"Rita Vance", "Otto Kern", "Lea Morel", "Sam Ruiz", "Nina Brandt",
                                      "Theo Quist", "Ida Falk", "Marco Lenz"}),
                            Ints(3, {0, 1, 0, 1, 0, 1, 0, 1})}));

  // The cars and their parameter tables.
  for (auto& table : demodata::DemoCarTables()) f.tables.push_back(std::move(table));
  return f;
}

void WriteFrontEndDataSet(const demodata::Tree& tree) {
  demodata::WriteFile(tree.game, "FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(DemoDataSet()).str());
}

static demodata::Registrar r(10, "dataset", WriteFrontEndDataSet);

}  // namespace

#pragma once

#include <QPixmap>

namespace qhfb {

// The sheets the import windows read, as a person prepares them in Excel.
enum class ExampleSheet { Students, Classes, Assign, Exclude, Together, Apart, Move, HoldBack };

// A small picture of an example sheet: column letters, row numbers, the title row and a few rows.
QPixmap exampleSheetPicture(ExampleSheet which);

}  // namespace qhfb

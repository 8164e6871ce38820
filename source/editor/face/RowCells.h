#pragma once

#include "editor/widgets/Cell.h"

#include <memory>
#include <vector>

class TalvaneSeqProcessor;

namespace ui
{
/** The cells of a row, in the face's order (a lane's six, the trigger row's four), each bound
    to the parameter it edits. */
std::vector<std::unique_ptr<Cell>> makeRowCells(TalvaneSeqProcessor& proc, int row);
} // namespace ui

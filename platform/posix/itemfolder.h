#pragma once

#include <string>

#include "uniquefd.h"

struct Item;

// Opens the folder that holds `item` as every walk below an account opens
// it: the account folder as named (the user may have made it a link), each
// folder below it from the one above without following a link, so that
// nothing swapped in after the scan leads out of the account.
//
// Returns the open folder, or an invalid descriptor with errno set as
// walkDown() sets it and `reached` naming the folder that could not be
// opened (the account folder itself, or one below it).
// Where `account` is an open descriptor of the account folder, the walk
// starts from it rather than from the folder's name.
UniqueFd openItemFolder(const Item &item, std::string &reached, int account = -1);

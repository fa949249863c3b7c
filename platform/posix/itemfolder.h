#pragma once

#include <string>

struct Item;

// Opens the folder that holds `item` as every walk below an account opens
// it: the account folder as named (the user may have made it a link), each
// folder below it from the one above without following a link, so that
// nothing swapped in after the scan leads out of the account.
//
// Returns the open descriptor, which the caller closes, or -1 with errno
// set and `reached` naming the folder that could not be opened (the account
// folder itself, or one below it).  A component that is not a plain name
// ("", ".", "..") fails with EINVAL.
// Where `account` is an open descriptor of the account folder, the walk
// starts from it rather than from the folder's name.
int openItemFolder(const Item &item, std::string &reached, int account = -1);

#pragma once

#include <string>

// Field index of an item line of the settings component ("ListBox1;Items;
// 101;ListBox1_Items;;1;0;0;;"): field 0 is the text before the first ";",
// field n the text between the n-th and the next ";", or the rest of the line
// after the last one; fields past the end are empty. Characters of code 32
// and below are trimmed from both ends.
std::string ItemField(const std::string& line, int index);

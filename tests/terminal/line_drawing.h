// Test support: the editor's screens as a terminal without UTF-8 shows them: its line
// drawing has single lines only, and a terminal without line drawing gets ASCII.
#pragma once

#include <string>
#include <vector>

// `rows` with the double lines drawn single.
std::vector<std::string> single_lines(const std::vector<std::string>& rows);

// `rows` with every line and corner in ASCII ('-', '|', '+').
std::vector<std::string> ascii_lines(const std::vector<std::string>& rows);

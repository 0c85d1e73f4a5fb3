// The start-up and memory baseline: the smallest C++ program that writes to the terminal.
#include <iostream>

int main() { std::cout << "Hello, world!\n"; }

#include "shell/run.h"

int main() { return varu::run(); }

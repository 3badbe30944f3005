#include "shell/run.h"

int main() { return pellora::shell::run(); }

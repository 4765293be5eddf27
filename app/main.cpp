#include "cq/app/process.h"

int main(int argc, char** argv) { return cq::app::runProcess(argc, argv); }

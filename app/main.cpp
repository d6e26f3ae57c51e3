/*
 * Passes the arguments to run and returns its exit status.
 */
#include "app/tanqueta_app.h"

int main(int argc, char** argv) { return tq::app::run(argc, argv); }

// The end-to-end updater as a person meets it on a screen: the updater's own start with no
// probe, so its window, its drop-down list and its message boxes are real windows of the X
// server it is given, driven from outside.

// The updater's main, renamed for this build.
int UpdaterMain(int argc, char** argv);

int main(int argc, char** argv) { return UpdaterMain(argc, argv); }

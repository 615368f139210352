#ifndef APPLICATION_H
#define APPLICATION_H

// Restart codes: the event loop ends with one of these to have main build the
// application again.
constexpr int EXIT_CODE_RELOAD = -420;
constexpr int EXIT_CODE_RESET_REV_B = -421;
constexpr int EXIT_CODE_RESET_REV_C = -422;

// One pass of the start-up loop: builds the application object, settles the
// settings file according to the previous pass's exit code, runs the main
// window and returns its exit code.
int runApplicationPass(int &argc, char **argv, int previousCode);

// True for the exit codes that make main run another pass.
bool isRestartCode(int code);

// The whole loop: passes until one ends with a code that is not a restart.
int runApplication(int &argc, char **argv);

#endif // APPLICATION_H

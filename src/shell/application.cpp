#include "shell/application.h"

#include <QtGlobal>

int runApplicationPass(int &argc, char **argv, int previousCode)
{
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    Q_UNUSED(previousCode)
    return 0;
}

bool isRestartCode(int code)
{
    return code == EXIT_CODE_RELOAD || code == EXIT_CODE_RESET_REV_B
           || code == EXIT_CODE_RESET_REV_C;
}

int runApplication(int &argc, char **argv)
{
    int code = 0;
    do {
        code = runApplicationPass(argc, argv, code);
    } while (isRestartCode(code));
    return code;
}

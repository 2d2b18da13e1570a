/* A stand-in for the model server's process under Wine: it only has to exist, under the image
   name kalvor.exe, so the engine's process check finds a server. When KALVOR_STAND_IN_LOG is set
   it appends its command line there, so a test can see that the engine launched it. Built as
   kalvor-probe.exe it exits right after writing that line. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* log = getenv("KALVOR_STAND_IN_LOG");
  if (log) {
    FILE* file = fopen(log, "a");
    if (file) {
      for (int i = 1; i < argc; ++i)
        fprintf(file, "%s%s", i > 1 ? " " : "", argv[i]);
      fputs("\n", file);
      fclose(file);
    }
  }
#ifdef KALVOR_PROBE
  /* The probe only shows that it was launched. */
  return 0;
#endif
  /* Wait until ended by whoever started it. */
  for (;;)
    Sleep(60000);
  return 0;
}

// "Limitations": the symbols that cannot be converted.
#pragma once

#include "infoform.h"

class TForm4 : public TInfoForm {
  public:
    TForm4();
};

extern TForm4* Form4;

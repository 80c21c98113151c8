// "Limitations": the symbols that cannot be converted.
#pragma once

#include "infoform.h"

class TForm4 : public TInfoForm {
  public:
    explicit TForm4(Desktop& desktop);
};

extern TForm4* Form4;

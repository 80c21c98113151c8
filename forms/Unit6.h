// "Ascii Code Information": the character codes of both texts, made from the token table.
#pragma once

#include "infoform.h"

class TForm6 : public TInfoForm {
  public:
    explicit TForm6(Desktop& desktop);
};

extern TForm6* Form6;

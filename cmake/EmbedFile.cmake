# cmake -DINPUT=file -DOUTPUT=header -DNAME=symbol -P EmbedFile.cmake
# Writes a header holding the bytes of INPUT as `static const unsigned char NAME[]`.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}\n#pragma once\nstatic const unsigned char ${NAME}[] = {${bytes}};\n")

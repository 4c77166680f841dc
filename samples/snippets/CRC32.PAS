PROGRAM Crc32File;
{ CRC-32 of a file, read in blocks of 4 KB. }
VAR F : FILE; Buf : ARRAY[1..4096] OF Byte; Got, I, J : Word; Crc : LongInt;
BEGIN
  Assign(F, ParamStr(1)); Reset(F, 1);
  Crc := -1;
  REPEAT
    BlockRead(F, Buf, SizeOf(Buf), Got);
    FOR I := 1 TO Got DO BEGIN
      Crc := Crc XOR Buf[I];
      FOR J := 1 TO 8 DO
        IF Odd(Crc) THEN Crc := (Crc SHR 1) XOR $EDB88320 ELSE Crc := Crc SHR 1;
    END;
  UNTIL Got = 0;
  Close(F);
  WriteLn(NOT Crc);
END.
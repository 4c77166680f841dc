UNIT Crc16;
{ CRC-16 (polynomial A001h) of a buffer, one bit at a time. }
INTERFACE
FUNCTION UpdateCrc16(Crc : Word; VAR Buf; Len : Word) : Word;
IMPLEMENTATION
FUNCTION UpdateCrc16(Crc : Word; VAR Buf; Len : Word) : Word;
VAR B : ARRAY[1..65520] OF Byte ABSOLUTE Buf; I, J : Word;
BEGIN
  FOR I := 1 TO Len DO BEGIN
    Crc := Crc XOR B[I];
    FOR J := 1 TO 8 DO
      IF Odd(Crc) THEN Crc := (Crc SHR 1) XOR $A001 ELSE Crc := Crc SHR 1;
  END;
  UpdateCrc16 := Crc;
END;
END.
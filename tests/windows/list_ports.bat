@echo off
rem Serial ports as drivers list them, entered in the wrong order, and a value
rem that is no port name; vandctl --list-ports shows the two ports in the order
rem of their numbers and passes over the third.
set key=HKLM\HARDWARE\DEVICEMAP\SERIALCOMM
reg add %key% /v \Device\VandTestB /d COM10 /f >nul
reg add %key% /v \Device\VandTestA /d COM9 /f >nul
reg add %key% /v \Device\VandTestC /t REG_DWORD /d 7 /f >nul
vandctl.exe --list-ports
set status=%errorlevel%
vandctl.exe --list-ports --json
if errorlevel 1 set status=1
reg delete %key% /v \Device\VandTestA /f >nul
reg delete %key% /v \Device\VandTestB /f >nul
reg delete %key% /v \Device\VandTestC /f >nul
exit /b %status%

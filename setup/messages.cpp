/*
 * Finds setup's message texts for a Windows language identifier in a constant table. The calls
 * form a chain: LanguageCode reduces the identifier to a code, MessageRowIndex turns the code into
 * a row number, and MessageTextOf picks one text of that row through MessageRowAt. kRowCodes and
 * kRows are tied together by position alone, so a new language needs its code and its texts at the
 * same place in both, and kMessageRows has to grow with them. A code without a row ends at row 0,
 * English (United States), so that row has to stay first.
 */
#include "setup/messages.h"

namespace setup {

namespace {

// The language code each row answers, in the order rows are searched.
constexpr uint32_t kRowCodes[kMessageRows] = {0x201, 0x200, 0x14, 0x14,  0x0B,  0x1D,  0x06, 0x07,
                                              0x0C,  0x13,  0x11, 0x12,  0x202, 0x203, 0x05, 0x0A,
                                              0x0A,  0x19,  0x10, 0x204, 0x205, 0x00};

// Each row in its own language. The 8-bit texts are UTF-8, the code page
// this system gives its multi-byte texts; every text fits its 256 bytes
// with its terminator (a longer one does not compile).
constexpr MessageRow kRows[kMessageRows] = {
    // 0x201 English (United States)
    {{"Installation Error", "Preparing for Installation",
      "Please wait while we prepare for the installation of the driver",
      "You do not have Administrator rights.  This is required for the successful installation of the driver.  "
      "Please log on as an Administrator before installing again.",
      "CV Brevant Setup Wizard",
      "You are trying to run the wrong version of setup for this operating system.  Please use the correct "
      "setup.exe for this operating system and try again."}},
    // 0x200 English (United Kingdom)
    {{"Installation Error", "Preparing for Installation",
      "Please wait while we prepare for the installation of the driver",
      "You do not have Administrator rights.  This is required for the successful installation of the driver.  "
      "Please log on as an Administrator before installing again.",
      "CV Brevant Setup Wizard",
      "You are trying to run the wrong version of setup for this operating system.  Please use the correct "
      "setup.exe for this operating system and try again."}},
    // 0x14 Norwegian
    {{"Installasjonsfeil", "Forbereder installasjonen",
      "Vent mens installasjonen av driveren forberedes",
      "Du har ikke administratorrettigheter.  Dette kreves for at driveren skal installeres.  "
      "Logg på som administrator og installer på nytt.",
      "CV Brevant installasjonsveiviser",
      "Du prøver å kjøre feil versjon av installasjonsprogrammet for dette operativsystemet.  "
      "Bruk riktig setup.exe for dette operativsystemet og prøv på nytt."}},
    // 0x14 Norwegian (second row, never reached: the first one matches)
    {{"Installasjonsfeil", "Forbereder installasjonen",
      "Vent mens installasjonen av driveren forberedes",
      "Du har ikke administratorrettigheter.  Dette kreves for at driveren skal installeres.  "
      "Logg på som administrator og installer på nytt.",
      "CV Brevant installasjonsveiviser",
      "Du prøver å kjøre feil versjon av installasjonsprogrammet for dette operativsystemet.  "
      "Bruk riktig setup.exe for dette operativsystemet og prøv på nytt."}},
    // 0x0B Finnish
    {{"Asennusvirhe", "Asennusta valmistellaan",
      "Odota, kun ohjaimen asennusta valmistellaan",
      "Sinulla ei ole järjestelmänvalvojan oikeuksia.  Ne tarvitaan ohjaimen asentamiseen.  "
      "Kirjaudu järjestelmänvalvojana ja asenna uudelleen.",
      "CV Brevant -asennustoiminto",
      "Yrität käyttää tälle käyttöjärjestelmälle väärää asennusohjelman versiota.  "
      "Käytä tämän käyttöjärjestelmän oikeaa setup.exe-tiedostoa ja yritä uudelleen."}},
    // 0x1D Swedish
    {{"Installationsfel", "Förbereder installationen",
      "Vänta medan installationen av drivrutinen förbereds",
      "Du har inte administratörsbehörighet.  Den krävs för att drivrutinen ska kunna installeras.  "
      "Logga in som administratör och installera igen.",
      "CV Brevant installationsguide",
      "Du försöker köra fel version av installationsprogrammet för det här operativsystemet.  "
      "Använd rätt setup.exe för operativsystemet och försök igen."}},
    // 0x06 Danish
    {{"Installationsfejl", "Forbereder installationen",
      "Vent, mens installationen af driveren forberedes",
      "Du har ikke administratorrettigheder.  De kræves for at installere driveren.  "
      "Log på som administrator, og installer igen.",
      "CV Brevant installationsguide",
      "Du forsøger at køre den forkerte version af installationsprogrammet til dette operativsystem.  "
      "Brug den rigtige setup.exe til operativsystemet, og prøv igen."}},
    // 0x07 German
    {{"Installationsfehler", "Installation wird vorbereitet",
      "Bitte warten Sie, während die Installation des Treibers vorbereitet wird",
      "Sie haben keine Administratorrechte.  Diese sind für die Installation des Treibers erforderlich.  "
      "Melden Sie sich als Administrator an und installieren Sie erneut.",
      "CV Brevant Installations-Assistent",
      "Sie verwenden die falsche Version des Installationsprogramms für dieses Betriebssystem.  "
      "Verwenden Sie die richtige setup.exe und versuchen Sie es erneut."}},
    // 0x0C French
    {{"Erreur d'installation", "Préparation de l'installation",
      "Veuillez patienter pendant la préparation de l'installation du pilote",
      "Vous n'avez pas les droits d'administrateur, nécessaires à l'installation du pilote.  "
      "Ouvrez une session en tant qu'administrateur et recommencez l'installation.",
      "Assistant d'installation CV Brevant",
      "Cette version du programme d'installation ne convient pas à ce système d'exploitation.  "
      "Utilisez le fichier setup.exe correspondant et réessayez."}},
    // 0x13 Dutch
    {{"Installatiefout", "Installatie wordt voorbereid",
      "Even geduld, de installatie van het stuurprogramma wordt voorbereid",
      "U hebt geen beheerdersrechten.  Deze zijn nodig om het stuurprogramma te installeren.  "
      "Meld u aan als beheerder en installeer opnieuw.",
      "CV Brevant installatiewizard",
      "U gebruikt de verkeerde versie van het installatieprogramma voor dit besturingssysteem.  "
      "Gebruik de juiste setup.exe en probeer het opnieuw."}},
    // 0x11 Japanese
    {{"インストール エラー", "インストールの準備中",
      "ドライバのインストールを準備しています。しばらくお待ちください",
      "管理者権限がありません。ドライバのインストールには管理者権限が必要です。"
      "管理者としてログオンし、もう一度インストールしてください。",
      "CV Brevant セットアップ ウィザード",
      "このオペレーティング システム用のセットアップではありません。"
      "正しい setup.exe を使用してもう一度実行してください。"}},
    // 0x12 Korean
    {{"설치 오류", "설치 준비 중", "드라이버 설치를 준비하는 동안 잠시 기다려 주십시오",
      "관리자 권한이 없습니다.  드라이버를 설치하려면 관리자 권한이 필요합니다.  "
      "관리자로 로그온한 후 다시 설치하십시오.",
      "CV Brevant 설치 마법사",
      "이 운영 체제에 맞지 않는 설치 프로그램입니다.  올바른 setup.exe를 사용하여 다시 시도하십시오."}},
    // 0x202 Chinese (Taiwan)
    {{"安裝錯誤", "正在準備安裝", "正在準備安裝驅動程式，請稍候",
      "您沒有系統管理員權限。安裝驅動程式需要此權限。請以系統管理員身分登入後再重新安裝。",
      "CV Brevant 安裝精靈",
      "您執行的安裝程式版本不適用於此作業系統。請使用此作業系統適用的 setup.exe 再試一次。"}},
    // 0x203 Chinese (PRC)
    {{"安装错误", "正在准备安装", "正在准备安装驱动程序，请稍候",
      "您没有管理员权限。安装驱动程序需要此权限。请以管理员身份登录后重新安装。",
      "CV Brevant 安装向导",
      "您运行的安装程序版本不适用于此操作系统。请使用适用于此操作系统的 setup.exe 重试。"}},
    // 0x05 Czech
    {{"Chyba instalace", "Příprava instalace",
      "Počkejte prosím, připravuje se instalace ovladače",
      "Nemáte oprávnění správce.  Ta jsou k instalaci ovladače nutná.  "
      "Přihlaste se jako správce a instalaci opakujte.",
      "Průvodce instalací CV Brevant",
      "Spouštíte verzi instalačního programu určenou pro jiný operační systém.  "
      "Použijte správný soubor setup.exe a zkuste to znovu."}},
    // 0x0A Spanish
    {{"Error de instalación", "Preparando la instalación",
      "Espere mientras se prepara la instalación del controlador",
      "No tiene derechos de administrador, necesarios para instalar el controlador.  "
      "Inicie una sesión como administrador y vuelva a instalar.",
      "Asistente de instalación de CV Brevant",
      "Está ejecutando una versión del programa de instalación que no corresponde a este sistema operativo.  "
      "Use el setup.exe correcto y vuelva a intentarlo."}},
    // 0x0A Spanish (second row, never reached: the first one matches)
    {{"Error de instalación", "Preparando la instalación",
      "Espere mientras se prepara la instalación del controlador",
      "No tiene derechos de administrador, necesarios para instalar el controlador.  "
      "Inicie una sesión como administrador y vuelva a instalar.",
      "Asistente de instalación de CV Brevant",
      "Está ejecutando una versión del programa de instalación que no corresponde a este sistema operativo.  "
      "Use el setup.exe correcto y vuelva a intentarlo."}},
    // 0x19 Russian
    {{"Ошибка установки", "Подготовка к установке", "Подождите, идет подготовка к установке драйвера",
      "У вас нет прав администратора, нужных для установки драйвера.  "
      "Войдите в систему как администратор и повторите установку.",
      "Мастер установки CV Brevant",
      "Эта версия программы установки не подходит для данной системы.  Запустите верный setup.exe."}},
    // 0x10 Italian
    {{"Errore di installazione", "Preparazione dell'installazione",
      "Attendere la preparazione dell'installazione del driver",
      "Non si dispone dei diritti di amministratore, necessari per installare il driver.  "
      "Accedere come amministratore e ripetere l'installazione.",
      "Installazione guidata CV Brevant",
      "Si sta eseguendo una versione del programma di installazione non adatta a questo sistema operativo.  "
      "Utilizzare il file setup.exe corretto e riprovare."}},
    // 0x204 French (Canada)
    {{"Erreur d'installation", "Préparation de l'installation",
      "Veuillez patienter pendant que nous préparons l'installation du pilote",
      "Vous n'avez pas les droits d'administrateur, requis pour installer le pilote.  "
      "Ouvrez une session à titre d'administrateur avant de réinstaller.",
      "Assistant d'installation CV Brevant",
      "Vous tentez d'exécuter une version du programme d'installation qui ne convient pas à ce système "
      "d'exploitation.  Utilisez le bon fichier setup.exe et réessayez."}},
    // 0x205 Japanese (a second row that no system language selects)
    {{"インストール エラー", "インストールの準備中",
      "ドライバのインストールを準備しています。しばらくお待ちください",
      "管理者権限がありません。ドライバのインストールには管理者権限が必要です。"
      "管理者としてログオンし、もう一度インストールしてください。",
      "CV Brevant セットアップ ウィザード",
      "このオペレーティング システム用のセットアップではありません。"
      "正しい setup.exe を使用してもう一度実行してください。"}},
    // 0x00: no texts
    {{"", "", "", "", "", ""}},
};

}  // namespace

// A language identifier holds the primary language in its low ten bits and the sublanguage in the
// six above. Most languages are known by the primary number alone; English, Chinese and Canadian
// French get codes from 0x200 up because their variants have separate texts. The table is not
// consulted here, so the result may be a code that no row has; MessageRowIndex deals with that.
uint32_t LanguageCode(uint16_t lang_id) {
  // The mask drops the sublanguage: 0x0407 and 0x0807, German of Germany and of Switzerland, both
  // give 0x07 and share one row.
  const uint32_t primary = lang_id & 0x3FF;
  // The identifier is unsigned, so the shift brings in zeros and sub lies between 0 and 63. For
  // 0x0C0C it is 3, with 0x0C as the primary language.
  const uint32_t sub = lang_id >> 10;
  // Only sublanguage 2 is British: 0x0809 gives 0x200. The others, such as 0x0409 for the United
  // States or 0x1009 for Canada, take 0x201. The plain code 0x09 is never returned, which is why
  // the table has no row for it.
  if (primary == 0x09) return sub == 2 ? 0x200 : 0x201;
  // Sublanguage 1 is Taiwan, so 0x0404 gives 0x202; 0x0804, with sublanguage 2, gives 0x203, and
  // so do all the remaining ones. As with English, the plain primary number 0x04 never comes out.
  if (primary == 0x04) return sub == 1 ? 0x202 : 0x203;
  // Canadian French is 0x0C0C. Other French identifiers, 0x040C for France among them, fall
  // through to the plain 0x0C below, so this test has to come before the final return.
  if (primary == 0x0C && sub == 3) return 0x204;
  // The remaining languages answer their primary number whatever the sublanguage: 0x0416,
  // Portuguese, gives 0x16, which has no row and so ends in English. An identifier with primary
  // language 0 gives 0x00, which does have a row, the one with empty texts.
  return primary;
}

// Searches from the front and stops at the first match, so the order of kRowCodes decides between
// rows with equal codes: 0x14 gives row 2 and 0x0A gives row 15. The result is always a valid row
// number; 0x0C gives 8 and 0x204 gives 19.
size_t MessageRowIndex(uint32_t code) {
  for (size_t i = 0; i < kMessageRows; ++i)
    if (kRowCodes[i] == code) return i;
  // Row 0 is both the row of 0x201 and the answer for an unknown code, so a caller cannot tell the
  // two apart by the index.
  return 0;
}

// A row number past the end gives row 0 instead of reading beyond the table. The reference points
// into constant data that lasts as long as the program, so callers may keep it and have nothing to
// free.
const MessageRow& MessageRowAt(size_t row) { return kRows[row < kMessageRows ? row : 0]; }

// The values of which are spaced 256 apart, one step for each text in a row: 768 / 256 is 3, the
// text about missing administrator rights. The row number is bounded by MessageRowAt but which is
// not, so it has to stay below 6 * 256. For the last row the answer is an empty string, not a null
// pointer. The text is UTF-8 and has to be converted before it goes to a wide-character call.
const char* MessageTextOf(size_t row, MessageText which) { return MessageRowAt(row).text[which / 256]; }

}  // namespace setup

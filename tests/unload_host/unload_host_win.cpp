// A Windows host that loads the DLL, opens two printers, prints on both and
// unloads the DLL with both still open, again and again. Every round must
// answer 0, the DLL must really leave the process (nothing hangs in
// FreeLibrary or holds it), and each device log must hold the last line the
// round printed and end with the line the device writes as the library is
// torn down. With "exit" it loads, opens and prints once and ends the
// process with the library loaded, naming the two logs on its output.
//
//   unload_host.exe DLL PRINTER_URL ROUNDS|exit

#include <windows.h>
#include <oleauto.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using ExportFunction = int16_t(__stdcall*)(BSTR, BSTR*, BSTR*);

std::wstring Wide(const std::string& aText) { return {aText.begin(), aText.end()}; }

std::string Narrow(BSTR aText) {
    std::string text;
    for (UINT i = 0; aText != nullptr && i < SysStringLen(aText); ++i) text += static_cast<char>(aText[i]);
    return text;
}

std::string Field(const std::string& aAnswer, const std::string& aName) {
    const size_t start = aAnswer.find("<" + aName + ">");
    const size_t end = aAnswer.find("</" + aName + ">");
    if (start == std::string::npos || end == std::string::npos) return {};
    return aAnswer.substr(start + aName.size() + 2, end - start - aName.size() - 2);
}

// Calls an export; the answer, or a failure that ends the run.
std::string Call(HMODULE aLibrary, const char* aName, const std::string& aRequest) {
    const auto function = reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(GetProcAddress(aLibrary, aName)));
    if (function == nullptr) throw std::runtime_error(std::string("no export ") + aName);
    const std::wstring wide = Wide(aRequest);
    BSTR request = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    BSTR output = nullptr;
    BSTR error = nullptr;
    const int16_t result = function(request, &output, &error);
    const std::string answer = Narrow(output);
    const std::string errorText = Narrow(error);
    SysFreeString(request);
    SysFreeString(output);
    SysFreeString(error);
    if (result != 0) throw std::runtime_error(std::string(aName) + " answered " + errorText);
    return answer;
}

std::string Frame(const std::string& aUrl, const std::string& aHandle, const std::string& aLogId) {
    return "<Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + aHandle + "</Handle><LogId>" + aLogId +
           "</LogId><Connection><Type>http</Type><URL>" + aUrl + "</URL></Connection>";
}

const std::string kStopLine = "*************************** STOP ****************************\r\n";

std::string FileText(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

bool EndsWith(const std::string& aText, const std::string& aEnd) {
    return aText.size() >= aEnd.size() && aText.compare(aText.size() - aEnd.size(), aEnd.size(), aEnd) == 0;
}

// The DLL leaves once its last log thread has; a few seconds at most.
bool WaitUntilUnloaded(const std::wstring& aName) {
    for (int i = 0; i < 500; ++i) {
        if (GetModuleHandleW(aName.c_str()) == nullptr) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A loaded library with two open printers, each of which has just printed
// its last line.
struct Shop {
    HMODULE library = nullptr;
    std::string logs[2];
    std::string lastLines[2];
};

Shop OpenAndPrint(const std::string& aDll, const std::string& aUrl, const std::string& aTag) {
    Shop shop;
    shop.library = LoadLibraryW(Wide(aDll).c_str());
    if (shop.library == nullptr) throw std::runtime_error("cannot load " + aDll);
    for (int device = 0; device < 2; ++device) {
        const std::string logId = "unload" + aTag + "_" + std::to_string(device);
        const std::string opened = Call(shop.library, "OPEN", "<Request>" + Frame(aUrl, "0", logId) + "</Request>");
        const std::string handle = Field(opened, "Handle");
        shop.logs[device] = Field(opened, "LogFileName");
        shop.lastLines[device] = "ROUND " + aTag + " DEVICE " + std::to_string(device);
        Call(shop.library, "PRINTNFR",
             "<Request>" + Frame(aUrl, handle, logId) + "<NFReceipt><Lines><Text><Value>" + shop.lastLines[device] +
                 "</Value><Size>1</Size><Alignment>left</Alignment></Text></Lines></NFReceipt></Request>");
    }
    return shop;
}

// Odd rounds unload while the log threads still write, so the last of them
// tears the library down; even rounds wait until they have left, so the
// host's own FreeLibrary does.
void Round(const std::string& aDll, const std::string& aUrl, int aRound) {
    const Shop shop = OpenAndPrint(aDll, aUrl, std::to_string(aRound));
    if (aRound % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Both devices stay open.
    if (!FreeLibrary(shop.library)) throw std::runtime_error("FreeLibrary failed");
    const std::wstring name = Wide(aDll.substr(aDll.find_last_of("\\/") + 1));
    if (!WaitUntilUnloaded(name)) throw std::runtime_error("the DLL stays loaded after FreeLibrary");
    for (int device = 0; device < 2; ++device) {
        const std::string log = FileText(shop.logs[device]);
        if (log.find(shop.lastLines[device]) == std::string::npos) {
            throw std::runtime_error(shop.logs[device] + " lacks " + shop.lastLines[device]);
        }
        if (!EndsWith(log, kStopLine)) throw std::runtime_error(shop.logs[device] + " lacks its closing line");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: unload_host DLL PRINTER_URL ROUNDS|exit\n";
        return 2;
    }
    try {
        if (std::string(argv[3]) == "exit") {
            // The process ends with the library loaded and both devices open.
            const Shop shop = OpenAndPrint(argv[1], argv[2], "exit");
            std::cout << shop.logs[0] << "\n" << shop.logs[1] << "\n";
            return 0;
        }
        const int rounds = std::stoi(argv[3]);
        for (int round = 1; round <= rounds; ++round) Round(argv[1], argv[2], round);
        std::cout << rounds << " rounds of load, two devices, print, unload\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "unload_host: " << e.what() << "\n";
        return 1;
    }
}
